// The main window's pictures with stand-in workers: the first start's size, the pictures' aspect,
// the colour maps and the thermal display, the histogram, the overlays and the track bar's
// marks, a grid row's wheel shown in its frame, zoom and pan.
#include <QAction>
#include <QApplication>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolTip>
#include <QValueAxis>
#include <QWheelEvent>
#include <cstdlib>
#include <functional>
#include <stop_token>
#include <thread>

#include "diagnostics/global_error_manager.h"
#include "gui/colour_bar.h"
#include "gui/elided_label.h"
#include "gui/faults_group.h"
#include "gui/histogram_view.h"
#include "gui/progress_form.h"
#include "gui/qt_message_window.h"
#include "gui/speed_chart.h"
#include "gui/test_form.h"
#include "gui/thermal_view.h"
#include "gui/track_bar.h"
#include "gui/wheel_spot.h"
#include "stand_in_windows.h"

namespace orvo {

class TDisplayTest : public TStandInWindows {
  Q_OBJECT

 private slots:
  // Every test starts from windows just opened over stand-ins that have made nothing yet.
  void init() { OpenFresh(); }
  void cleanup() { CloseFresh(); }

  // The first start takes the largest whole zoom at which the window and the progress window
  // fit on the screen side by side or one above the other, and at that size no header or value
  // of a grid, nor a chart's title, is cut.
  void theFirstStartSizeUsesTheScreen_data() {
    QTest::addColumn<QRect>("Available");
    QTest::addColumn<int>("AtLeast");  // the zoom the screen gives at least
    QTest::newRow("1024 x 768") << QRect(0, 0, 1024, 768) << 1;
    // Where the window used to show its pictures at 1 x.
    QTest::newRow("1400 x 1000") << QRect(0, 0, 1400, 1000) << 2;
    QTest::newRow("1920 x 1080 beside a task bar") << QRect(64, 0, 1856, 1080) << 2;
    QTest::newRow("3840 x 2160") << QRect(0, 0, 3840, 2160) << 4;
  }

  void theFirstStartSizeUsesTheScreen() {
    QFETCH(QRect, Available);
    QFETCH(int, AtLeast);
    const int Zoom = Form->FirstStartZoom(Available);
    QVERIFY2(Zoom >= AtLeast, qPrintable(QString("zoom %1").arg(Zoom)));
    const QSize Frame = TTestForm::kWindowFrameAllowance;
    const QSize Side = Progress->sizeHint() + Frame;
    const auto Fits = [&](int Z) {
      const QSize Main = Form->SizeForZoom(Z) + Frame;
      return (Main.width() + Side.width() <= Available.width() &&
              std::max(Main.height(), Side.height()) <= Available.height()) ||
             (std::max(Main.width(), Side.width()) <= Available.width() &&
              Main.height() + Side.height() <= Available.height());
    };
    QVERIFY(Zoom >= 1 && Zoom <= 16);
    QVERIFY(Zoom == 1 || Fits(Zoom));
    QVERIFY(Zoom == 16 || !Fits(Zoom + 1));  // the largest that fits
    // At that size both pictures are shown at least at that zoom, in whole screen pixels.
    Form->resize(Form->FirstStartSize(Available));
    Tabs()->setCurrentIndex(1);
    QApplication::processEvents();
    for (const char* Name : {"ScreenImgLeft", "ScreenImgRight"}) {
      const QRect R = Picture(Name)->PictureRect();
      QVERIFY2(R.width() >= 320 * Zoom && R.width() % 320 == 0,
               qPrintable(QString("%1: %2 px at zoom %3").arg(Name).arg(R.width()).arg(Zoom)));
    }
    // The grids with the stand-in's results, the comparison and the charts filled.
    QVERIFY(Recognised());
    Form->resize(Form->FirstStartSize(Available));
    const QStringList Clipped = ClippedCellsOnEveryTab(Tabs());
    QVERIFY2(Clipped.isEmpty(), qPrintable(Clipped.join("; ")));
    Tabs()->setCurrentIndex(2);
    QApplication::processEvents();
    for (const QChartView* View :
         Child<TSpeedChart>(Form.get(), "SpeedChart")->findChildren<QChartView*>()) {
      const auto* Y = View->chart()->axes(Qt::Vertical).front();
      const int Title = QFontMetrics(Y->titleFont()).horizontalAdvance(Y->titleText());
      QVERIFY2(View->chart()->plotArea().height() >= Title,
               qPrintable(QString("\"%1\": %2 px along a plot of %3")
                              .arg(Y->titleText())
                              .arg(Title)
                              .arg(View->chart()->plotArea().height())));
    }
  }

  void picturesKeepTheirAspectAtAnyWindowSize() {
    Tabs()->setCurrentIndex(1);
    const QSize Before = Form->size();
    auto* Smooth = Child<QCheckBox>(Form.get(), "CB_SmoothScaling");
    QVERIFY(!Smooth->isChecked());
    for (const QSize& Size : {QSize(857, 520), QSize(1500, 900)}) {
      Form->resize(Size);
      QApplication::processEvents();
      for (bool Smoothly : {false, true}) {
        Smooth->setChecked(Smoothly);
        for (const char* Name : {"ScreenImgLeft", "ScreenImgRight"}) {
          TPictureBox* Box = Picture(Name);
          const QRect R = Box->PictureRect();
          QCOMPARE(R.width() * 3, R.height() * 4);
          QVERIFY(Box->rect().contains(R));
          // Centred: equal margins, within a pixel.
          QVERIFY(std::abs(R.left() - (Box->width() - R.right() - 1)) <= 1);
          QVERIFY(std::abs(R.top() - (Box->height() - R.bottom() - 1)) <= 1);
          if (Smoothly)  // the largest 4 : 3 rectangle: it touches two sides
            QVERIFY(R.width() >= Box->width() - 4 || R.height() >= Box->height() - 3);
          else  // whole zoom: every picture pixel a square of whole pixels
            QCOMPARE(R.width() % 320, 0);
        }
      }
    }
    Smooth->setChecked(false);
    // Smaller than the picture: scaled down, still 4 : 3.
    QCOMPARE(FittedPictureRect(QSize(200, 300), false), QRect(0, 75, 200, 150));
    QCOMPARE(FittedPictureRect(QSize(700, 500), false), QRect(30, 10, 640, 480));
    QCOMPARE(FittedPictureRect(QSize(700, 500), true), QRect(18, 1, 664, 498));
    Form->resize(Before);
  }

  // The colour maps run dark to bright between their published end colours, and the window
  // spreads its levels over them: known levels take known colours, in the low-byte view too.
  void colourMapsGiveKnownLevelsTheirColours() {
    const QRgb Ends[4][2] = {{qRgb(0, 0, 0), qRgb(255, 255, 255)},
                             {qRgb(0, 0, 0), qRgb(255, 255, 255)},
                             {qRgb(0, 0, 4), qRgb(252, 255, 164)},
                             {qRgb(68, 1, 84), qRgb(253, 231, 37)}};
    // A frame of known levels, stored bottom line first: picture pixel (x, 0) is frame row 239.
    auto Frame = std::make_unique<T320x240x16bit>();
    Frame->fill(0);
    const int Levels[] = {999, 1000, 1128, 1254, 1255, 5000, 65535};
    for (int i = 0; i < 7; ++i) (*Frame)[size_t(239 * kFrameWidth + i)] = uint16_t(Levels[i]);
    const int Windowed[] = {0, 0, 128, 254, 255, 255, 255};  // in [1000, 1255]
    for (int m = 0; m < 4; ++m) {
      const auto Map = static_cast<TColourMap>(m);
      const std::array<QRgb, 256>& Colours = ColourTable(Map);
      QCOMPARE(Colours[0], Ends[m][0]);
      QCOMPARE(Colours[255], Ends[m][1]);
      for (int i = 1; i < 256; ++i)
        QVERIFY2(qGray(Colours[size_t(i)]) >= qGray(Colours[size_t(i - 1)]), kColourMapNames[m]);
      const QImage Window = ThermalImage(*Frame, Map, true, 1000, 1255);
      const QImage LowByte = ThermalImage(*Frame, Map, false, 0, 0);
      for (int i = 0; i < 7; ++i) {
        QCOMPARE(Window.pixel(i, 0), Colours[size_t(Windowed[i])]);
        QCOMPARE(LowByte.pixel(i, 0), Colours[size_t(Levels[i] & 0xFF)]);
      }
      QCOMPARE(Window.pixel(0, 1), Colours[0]);
    }
    // Ties go to the even index: 30 in [20, 40] is 127.5 of 255.
    QCOMPARE(WindowIndex(30, 20, 40), 128);
    // 1 % and 99 % by rank: levels 0 .. 99, 768 samples each.
    for (int i = 0; i < kFramePixels; ++i) (*Frame)[size_t(i)] = uint16_t(i / 768);
    QCOMPARE(PercentileWindow(*Frame), std::make_pair(1, 98));
    Frame->fill(7);
    QCOMPARE(PercentileWindow(*Frame), std::make_pair(7, 8));  // never an empty window
  }

  // The window's controls: a map and a window for both channels or one alone, the colour bars
  // labelled with the window's levels; back at grey and the low byte, the pictures are today's
  // to the byte and the bars gone.
  void theThermalDisplayIsAnOptionOverTodaysPicture() {
    QVERIFY(Generated());
    Click("Button3");
    Tabs()->setCurrentIndex(1);
    Child<QSlider>(Form.get(), "FilmPosition")->setValue(3);  // pixel (0, 0) at level 30
    TPictureBox* Left = Picture("ScreenImgLeft");
    TPictureBox* Right = Picture("ScreenImgRight");
    QApplication::processEvents();
    const QImage Today[2] = {Left->grab().toImage(), Right->grab().toImage()};
    auto* Map = Child<QComboBox>(Form.get(), "CB_ColourMap");
    auto* Mode = Child<QComboBox>(Form.get(), "CB_WindowMode");
    auto* Low = Child<QSpinBox>(Form.get(), "SE_WindowLow");
    auto* High = Child<QSpinBox>(Form.get(), "SE_WindowHigh");
    auto* For = Child<QComboBox>(Form.get(), "CB_ViewChannels");
    auto* BarLeft = Child<TColourBar>(Form.get(), "ColourBarLeft");
    auto* BarRight = Child<TColourBar>(Form.get(), "ColourBarRight");
    QCOMPARE(Map->currentText(), QString("grey"));
    QCOMPARE(Mode->currentText(), QString("low byte, as recorded"));
    QVERIFY(!BarLeft->isVisible() && !BarRight->isVisible());
    QVERIFY(!Low->isEnabled());
    const std::array<QRgb, 256>& Iron = ColourTable(cpIron);
    Map->setCurrentText("iron");
    QCOMPARE(Left->Picture().pixel(0, 0), Iron[30]);
    QCOMPARE(Right->Picture().pixel(0, 0), Iron[30]);
    QVERIFY(BarLeft->isVisible() && BarRight->isVisible());
    QCOMPARE(BarLeft->Labels(), QStringList({"255", "127", "0"}));
    // Manual starts from the window shown, then takes the levels given.
    Mode->setCurrentText("manual");
    QVERIFY(Low->isEnabled());
    QCOMPARE(Low->value(), 0);
    QCOMPARE(High->value(), 255);
    Low->setValue(20);
    High->setValue(40);
    QCOMPARE(Left->Picture().pixel(0, 0), Iron[128]);
    QCOMPARE(BarRight->Labels(), QStringList({"40", "30", "20"}));
    // The right channel alone: grey in the frame's own window; the left keeps its view.
    For->setCurrentText("channel R");
    QCOMPARE(Map->currentText(), QString("iron"));
    Map->setCurrentText("grey");
    Mode->setCurrentText("auto: frame shown");
    const T320x240x16bit& Shown = *Form->Controller().Task[1].Video->GetPFrame(3);
    QCOMPARE(Form->ShownWindow(1), PercentileWindow(Shown));
    const auto [From, To] = Form->ShownWindow(1);
    QCOMPARE(qGray(Right->Picture().pixel(0, 0)), WindowIndex(30, From, To));
    QCOMPARE(Left->Picture().pixel(0, 0), Iron[128]);
    For->setCurrentText("channel L");
    QCOMPARE(Mode->currentText(), QString("manual"));
    QCOMPARE(High->value(), 40);
    // Back to the default for both: today's pictures, byte for byte.
    For->setCurrentText("both channels");
    Map->setCurrentText("grey");
    Mode->setCurrentText("low byte, as recorded");
    QVERIFY(Form->ThermalView(0).IsDefault() && Form->ThermalView(1).IsDefault());
    for (int c = 0; c < 2; ++c)
      QCOMPARE((c == 0 ? Left : Right)->Picture(), GreyImage(Form->Controller().RenderFrame(c, 3)));
    QVERIFY(!BarLeft->isVisible() && !BarRight->isVisible());
    QApplication::processEvents();
    QCOMPARE(Left->grab().toImage(), Today[0]);
    QCOMPARE(Right->grab().toImage(), Today[1]);
    Click("Button2");
  }

  // The histogram under each picture counts every level of the frame shown, as stored; its
  // marked window is the picture's. Dragging an end, the inside or across the histogram sets a
  // manual window for the channels "For" names, the dragged channel at least.
  void theHistogramCountsTheFrameAndDraggingSetsAManualWindow() {
    // Counts by level, from the lowest to the highest, to the sample.
    auto Known = std::make_unique<T320x240x16bit>();
    Known->fill(7);
    for (int i : {5, 900, 76000}) (*Known)[size_t(i)] = 1000;
    (*Known)[12345] = 65535;
    const TLevelHistogram H = LevelHistogram(*Known);
    QCOMPARE(H.First, 7);
    QCOMPARE(H.Last(), 65535);
    const std::pair<int, uint32_t> Counts[] = {{6, 0},    {7, 76796}, {8, 0},     {999, 0},
                                               {1000, 3}, {1001, 0},  {65535, 1}, {70000, 0}};
    for (const auto& [Level, Count] : Counts) QCOMPARE(H.CountOf(Level), Count);

    QVERIFY(Generated());
    Click("Button3");
    Child<QSlider>(Form.get(), "FilmPosition")->setValue(3);
    auto* Left = Child<THistogramView>(Form.get(), "HistogramLeft");
    auto* Right = Child<THistogramView>(Form.get(), "HistogramRight");
    const T320x240x16bit& Frame3 = *Form->Controller().Task[0].Video->GetPFrame(3);
    QCOMPARE(Left->Histogram().First, 0);
    QCOMPARE(Left->Histogram().Counts, LevelHistogram(Frame3).Counts);
    // The stand-in frame: its bright bottom line of 320 samples at 255, its mark at 10 a frame.
    QCOMPARE(Left->Histogram().CountOf(255), 320u);
    QCOMPARE(Left->Histogram().CountOf(30), 1u);
    QCOMPARE(Left->Histogram().Last(), 255);
    QVERIFY(!Left->Window());  // the low-byte view has no window of levels
    auto* Mode = Child<QComboBox>(Form.get(), "CB_WindowMode");
    auto* For = Child<QComboBox>(Form.get(), "CB_ViewChannels");
    Mode->setCurrentText("auto: frame shown");
    QCOMPARE(Left->Window(), std::optional(Form->ShownWindow(0)));
    QApplication::processEvents();
    const auto At = [](THistogramView* View, int Level) {
      return QPointF(View->ColumnOfLevel(Level) + 0.5, View->height() / 3.0);
    };
    // Across the histogram of the low-byte view: a new window, for both channels.
    Mode->setCurrentText("low byte, as recorded");
    Drag(Left, At(Left, 50), At(Left, 150));
    for (int c = 0; c < 2; ++c) {
      QCOMPARE(int(Form->ThermalView(c).Window), int(wmManual));
      QCOMPARE(Form->ShownWindow(c), std::make_pair(50, 150));
    }
    QCOMPARE(Mode->currentText(), QString("manual"));
    QCOMPARE(Child<QSpinBox>(Form.get(), "SE_WindowLow")->value(), 50);
    QCOMPARE(Child<QSpinBox>(Form.get(), "SE_WindowHigh")->value(), 150);
    QCOMPARE(Right->Window(), std::optional(std::make_pair(50, 150)));
    // The high end, then the whole window.
    Drag(Left, At(Left, 150), At(Left, 200));
    QCOMPARE(Form->ShownWindow(1), std::make_pair(50, 200));
    Drag(Left, At(Left, 100), At(Left, 80));
    QCOMPARE(Form->ShownWindow(0), std::make_pair(30, 180));
    // An end is never dragged past the other.
    Drag(Left, At(Left, 30), At(Left, 250));
    QCOMPARE(Form->ShownWindow(0), std::make_pair(179, 180));
    // With the left channel alone chosen, the right histogram's drag is the right channel's.
    For->setCurrentText("channel L");
    Drag(Right, At(Right, 10), At(Right, 20));
    QCOMPARE(For->currentText(), QString("channel R"));
    QCOMPARE(Form->ShownWindow(1), std::make_pair(10, 20));
    QCOMPARE(Form->ShownWindow(0), std::make_pair(179, 180));
    const auto [Low, High] = Form->ShownWindow(1);
    QCOMPARE(qGray(Picture("ScreenImgRight")->Picture().pixel(0, 0)), WindowIndex(30, Low, High));
  }

  // The overlays are drawn over the picture, never into it: the recognised wheels in every frame
  // they stand in, moved by the measured travel, and the numbers of the wheels outlined; each
  // changes what is painted and, turned off, gives back today's picture. The track bar marks
  // the frames the wheels were measured in, per channel.
  void overlaysAndTrackMarksShowTheRecognisedWheels() {
    QVERIFY(Generated());
    auto* Bar = Child<TTrackBar>(Form.get(), "FilmPosition");
    QVERIFY(Bar->Marks(0).empty() && Bar->Marks(1).empty());
    Click("Button1");
    QTRY_VERIFY(Idle() && Form->Controller().ChainEnded(0) && Form->Controller().ChainEnded(1));
    // The stand-in's one recognised wheel: frame 3, X 100.25, Y 150, R 30.5, wagon 1, wheel 1.
    for (int c = 0; c < 2; ++c) QCOMPARE(Bar->Marks(c), std::vector<int>{3});
    Click("Button3");
    Bar->setValue(3);
    TPictureBox* Left = Picture("ScreenImgLeft");
    QApplication::processEvents();
    const QImage Plain = Left->grab().toImage();
    const QImage Picture = Left->Picture();
    auto* Recognised = Child<QCheckBox>(Form.get(), "CB_RecognisedWheels");
    auto* Numbers = Child<QCheckBox>(Form.get(), "CB_WheelNumbers");
    QVERIFY(!Recognised->isChecked() && !Numbers->isChecked());
    QVERIFY(Left->Overlays().empty());
    Recognised->setChecked(true);
    const QRectF Disc(100.25 - 30.5, 150 - 30.5, 61, 61);
    QCOMPARE(Left->Outlines(okRecognised), std::vector<QRectF>{Disc});
    QCOMPARE(Left->Overlays().front().Label, QString());
    QApplication::processEvents();
    const QImage Outlined = Left->grab().toImage();
    QVERIFY(Outlined != Plain);
    QCOMPARE(Left->Picture(), Picture);  // the frame's picture is left as it is
    // The disc's top in the outline's colour on screen.
    const QRect Area = Left->PictureRect();
    const double Scale = Area.width() / 320.0;
    const QPoint Top(Area.left() + int(100.25 * Scale), Area.top() + int((150 - 30.5) * Scale));
    QCOMPARE(QColor(Outlined.pixel(Top * Outlined.devicePixelRatio())).rgb(),
             OverlayColour(okRecognised).rgb());
    Numbers->setChecked(true);
    QCOMPARE(Left->Overlays().front().Label, QString("1-1"));
    QApplication::processEvents();
    QVERIFY(Left->grab().toImage() != Outlined);
    // The stand-in's travel is 7 in every frame: the wheel stands still from frame to frame.
    Bar->setValue(4);
    QCOMPARE(Left->Outlines(okRecognised), std::vector<QRectF>{Disc});
    Recognised->setChecked(false);
    Numbers->setChecked(false);
    Bar->setValue(3);
    QApplication::processEvents();
    QCOMPARE(Left->grab().toImage(), Plain);
    // The bar's marks: the left channel's above the groove, the right's below, in the colour
    // of the recognised wheels.
    const QImage Track = Bar->grab().toImage();
    const qreal Ratio = Track.devicePixelRatio();
    QCOMPARE(QColor(Track.pixel((QPointF(Bar->MarkColumn(3), 1) * Ratio).toPoint())).rgb(),
             OverlayColour(okRecognised).rgb());
    QCOMPARE(QColor(Track.pixel((QPointF(Bar->MarkColumn(3), Bar->height() - 2) * Ratio).toPoint()))
                 .rgb(),
             OverlayColour(okRecognised).rgb());
    // A new train has no recognised wheels yet.
    QVERIFY(Generated());
    QVERIFY(Bar->Marks(0).empty() && Bar->Marks(1).empty());
  }

  // Until a recognition has come to a result the channel's wheel list holds the emulator's ideal
  // wheels: the readout names no wheel there, and the recognised wheels' outlines and the track
  // bar's marks show none.
  void beforeARecognitionNoWheelIsTakenForARecognisedOne() {
    QVERIFY(Generated());
    Click("Button3");
    // An emulator's wheel standing in frame 0 of the picture, as a generated train's may.
    TWheelData W = Form->Controller().Task[0].Wheels->Get(0);
    W.X = 160, W.Y = 120, W.R = 30, W.Frame = 0;
    Form->Controller().Task[0].Wheels->Put(0, W);
    auto* Bar = Child<TTrackBar>(Form.get(), "FilmPosition");
    Bar->setValue(1);
    Bar->setValue(0);
    Child<QCheckBox>(Form.get(), "CB_RecognisedWheels")->setChecked(true);
    HoverPixel(Picture("ScreenImgLeft"), 160, 120);
    QCOMPARE(Status(), QString("L frame 0, column 160, row 120: level 0"));
    QVERIFY(Picture("ScreenImgLeft")->Outlines(okRecognised).empty());
    QVERIFY(Bar->Marks(0).empty());
  }

  // Double-clicking a row of a wheel grid or of "Comparison" pauses playback and shows that
  // wheel's frame on "Video" with the wheel ringed; a row without a frame to show is refused.
  void doubleClickingARowShowsItsWheelInItsFrame() {
    QVERIFY(Recognised());
    QVERIFY(Timer()->isActive());
    auto* Bar = Child<QSlider>(Form.get(), "FilmPosition");
    const auto Lands = [&](int Channel, int Frame, const QString& Name) {
      QCOMPARE(Tabs()->currentIndex(), 1);
      QVERIFY(!Timer()->isActive());
      QCOMPARE(Bar->value(), Frame);
      QCOMPARE(Form->Controller().CurrentFrame, Frame);
      QVERIFY(Form->ChosenWheel() && Form->ChosenWheel()->first == Channel);
      TPictureBox* Box = Picture(Channel == 0 ? "ScreenImgLeft" : "ScreenImgRight");
      QCOMPARE(Box->Outlines(okHighlight),
               std::vector<QRectF>{Form->ChosenWheel()->second.Circle()});
      QCOMPARE(Box->Overlays().back().Label, Name);
      QCOMPARE(
          Status(),
          QString("Channel %1, %2: frame %3").arg(Channel == 0 ? 'L' : 'R').arg(Name).arg(Frame));
    };
    // "Algorithm results", the right channel: its wheel, measured in frame 3.
    Tabs()->setCurrentIndex(4);
    auto* Results = Child<QTabWidget>(Form.get(), "ResultsPages");
    Results->setCurrentIndex(1);
    Bar->setValue(0);
    DoubleClickCell(Grid("SG_Wheels1"), 0, 2);
    Lands(1, 3, "wagon 1, wheel 1");
    QCOMPARE(Form->ChosenWheel()->second.Circle(), QRectF(100.25 - 30.5, 150 - 30.5, 61, 61));
    QVERIFY(Picture("ScreenImgLeft")->Outlines(okHighlight).empty());  // the other channel's
    // The ring goes with its frame and comes back with it.
    Bar->setValue(2);
    QVERIFY(Picture("ScreenImgRight")->Outlines(okHighlight).empty());
    Bar->setValue(3);
    QCOMPARE(Picture("ScreenImgRight")->Outlines(okHighlight).size(), size_t(1));
    // "Model parameters": the ideal wheel in the frame where it stands nearest the middle of the
    // picture (speed 7 a frame toward lower columns: 442.5 - 7 x 5 in the last frame, 5).
    Click("Button2");
    Tabs()->setCurrentIndex(5);
    Child<QTabWidget>(Form.get(), "ModelPages")->setCurrentIndex(0);
    DoubleClickCell(Grid("SG_IdealWheels0"), 0, 0);
    Lands(0, 5, "ideal wagon 1, wheel 1");
    QCOMPARE(Form->ChosenWheel()->second.X, 442.5 - 7 * 5);
    // "Comparison": the stand-in's wheel is a phantom, shown where it was measured.
    Tabs()->setCurrentIndex(6);
    Child<QTabWidget>(Form.get(), "ComparisonPages")->setCurrentIndex(0);
    DoubleClickCell(Child<QTableWidget>(Form.get(), "SG_Compare0"), 0, 3);
    Lands(0, 3, "wagon 1, wheel 1");
    // Refused while a stage runs: nothing moves.
    Factory->Gate.Set(false);
    Click("Button1");
    const QString Refused = "No wheel shown: there is no video to show, or a stage is running";
    QVERIFY(!Form->ShowWheel(0, RecognisedSpot(Form->Controller().IdealWheels(0).front())));
    QCOMPARE(Status(), Refused);
    Form->ShowStatus("");
    Tabs()->setCurrentIndex(5);
    DoubleClickCell(Grid("SG_IdealWheels0"), 0, 0);
    QCOMPARE(Status(), Refused);
    QCOMPARE(Tabs()->currentIndex(), 5);
    Factory->Gate.Set(true);
    QTRY_VERIFY(Idle());
    TWheelSpot Beyond;
    Beyond.Frame = 6;  // the bar's end, where no frame is
    QVERIFY(!Form->ShowWheel(0, Beyond));
    QCOMPARE(Status(), QString("No wheel shown: wagon 0, wheel 0 stands in no frame of the video"));
  }

  // The wheel zooms by whole factors about the cursor, 1 x to 16 x: pixels stay square, 4 : 3
  // is kept and the pixel under the cursor stays under it. Dragging pans, a double-click fits,
  // and "Link channels" gives the other channel the same view.
  void zoomKeepsPixelsSquareAndTheCursorsPixelUnderIt() {
    QVERIFY(Generated());
    Tabs()->setCurrentIndex(1);
    TPictureBox* Left = Picture("ScreenImgLeft");
    TPictureBox* Right = Picture("ScreenImgRight");
    const auto Send = [](TPictureBox* Box, QEvent::Type Type, QPointF At, Qt::MouseButton Button,
                         Qt::MouseButtons Held) {
      QMouseEvent E(Type, At, Box->mapToGlobal(At), Button, Held, Qt::NoModifier);
      QCoreApplication::sendEvent(Box, &E);
    };
    const auto Wheel = [](TPictureBox* Box, QPointF At, int Notches) {
      QWheelEvent E(At, Box->mapToGlobal(At), QPoint(), QPoint(0, 120 * Notches), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
      QCoreApplication::sendEvent(Box, &E);
    };
    const QRect Fitted = Left->PictureRect();
    QCOMPARE(Left->Zoom(), 0);
    const QPointF Points[] = {QPointF(Fitted.topLeft()) + QPointF(0.5, 0.5),
                              QPointF(Fitted.bottomRight()) - QPointF(0.2, 0.7),
                              QPointF(Fitted.center()) + QPointF(13.7, -5.2),
                              QPointF(Fitted.left() + 3.9, Fitted.bottom() - 40.1)};
    for (const QPointF& At : Points) {
      const std::optional<QPoint> Under = Left->PixelAt(At);
      QVERIFY(Under);
      const auto Check = [&](int Zoom) {
        const QRect R = Left->PictureRect();
        QCOMPARE(Left->Zoom(), Zoom);
        QCOMPARE(R.size(), QSize(320 * Zoom, 240 * Zoom));
        QCOMPARE(Left->PixelAt(At), Under);
        QCOMPARE(Right->PictureRect(), R);  // linked
      };
      for (int Zoom = Fitted.width() / 320 + 1; Zoom <= 16; ++Zoom) {
        Wheel(Left, At, 1);
        Check(Zoom);
      }
      Wheel(Left, At, 1);
      Check(16);  // no further
      Wheel(Left, At, -3);
      Check(13);
      Wheel(Left, At, -20);
      Check(1);
      Send(Left, QEvent::MouseButtonDblClick, At, Qt::LeftButton, Qt::LeftButton);
      QCOMPARE(Left->PictureRect(), Fitted);
      QCOMPARE(Right->PictureRect(), Fitted);
    }
    // Dragging pans the zoomed picture by the cursor's way.
    const QPointF Centre = QPointF(Fitted.center());
    Wheel(Left, Centre, 3);
    const QRect Zoomed = Left->PictureRect();
    // What is painted is the picture pixel the readout names, as a whole square: a picture of
    // a different colour at every pixel, held while paused.
    Click("Button3");
    QImage Pattern(320, 240, QImage::Format_RGB32);
    for (int y = 0; y < 240; ++y)
      for (int x = 0; x < 320; ++x) Pattern.setPixel(x, y, qRgb(x % 256, y, (x / 256) * 128));
    Left->SetPicture(Pattern);
    const QImage Painted = Left->grab().toImage();
    const qreal Ratio = Painted.devicePixelRatio();
    int Compared = 0;
    for (int y = 0; y < Left->height(); y += 7)
      for (int x = 0; x < Left->width(); x += 5)
        if (const std::optional<QPoint> Pixel = Left->PixelAt(QPointF(x + 0.5, y + 0.5))) {
          ++Compared;
          QCOMPARE(QColor(Painted.pixel((QPointF(x, y) * Ratio).toPoint())).rgb(),
                   QColor(Left->Picture().pixel(*Pixel)).rgb());
        }
    QVERIFY(Compared > 1000);
    Click("Button2");
    Send(Left, QEvent::MouseButtonPress, Centre, Qt::LeftButton, Qt::LeftButton);
    Send(Left, QEvent::MouseMove, Centre + QPointF(37, -21), Qt::NoButton, Qt::LeftButton);
    Send(Left, QEvent::MouseButtonRelease, Centre + QPointF(37, -21), Qt::LeftButton, Qt::NoButton);
    QCOMPARE(Left->PictureRect(), Zoomed.translated(37, -21));
    QCOMPARE(Right->PictureRect(), Left->PictureRect());
    // Unlinked, the channels keep their own views; linked again, the other follows.
    auto* Link = Child<QCheckBox>(Form.get(), "CB_LinkChannels");
    QVERIFY(Link->isChecked());
    Link->setChecked(false);
    Send(Right, QEvent::MouseButtonDblClick, Centre, Qt::LeftButton, Qt::LeftButton);
    QCOMPARE(Right->PictureRect(), Fitted);
    QCOMPARE(Left->PictureRect(), Zoomed.translated(37, -21));
    Link->setChecked(true);
    QCOMPARE(Right->PictureRect(), Left->PictureRect());
    Send(Left, QEvent::MouseButtonDblClick, Centre, Qt::LeftButton, Qt::LeftButton);
    QCOMPARE(Left->Zoom(), 0);
    QCOMPARE(Right->PictureRect(), Fitted);
  }
};

}  // namespace orvo

int main(int argc, char** argv) {
  return orvo::RunWithStandIns<orvo::TDisplayTest>(argc, argv);
}

#include "test_display.moc"
