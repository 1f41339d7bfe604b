// The main window's keys and its "About" tab: the actions of the keys, stepping and playing
// from the keyboard, the "Keyboard" entry that lists them and the README's window section.
#include "gui/test_form.h"

#include <QAction>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>
#include <climits>

#include "gui/about_pictures.h"
#include "gui/comparison_page.h"
#include "gui/test_form_parts.h"

namespace orvo {

namespace {

// Runs the window's keyboard commands from one table that feeds both the actions and the help
// text, so a key's binding and its description come from the same row. A key press triggers an
// action, which clicks a button, moves the track bar or opens the guide; for the first two, the
// control's own enabled state decides whether anything happens. The About page has to be built
// before the guide is opened, because it creates the widgets the guide is shown in.
const char* const kAboutLines[] = {
    "Эмулятор алгоритмов, используемых в",
    "программно-аппаратном комплексе тепловизионной ",
    "диагностики ходовых частей \"ОРВО\"",
    "",
    "Emulator for train diagnostics",
    "",
    "",
    "",
};

// The window's keys and what each does: the actions are made from this table and the
// About tab's "Keyboard" entry lists it.
struct TKeyCommand {
  const char* Name;  // the action's object name
  // Parsed by QKeySequence, both for the shortcut and for the listing.
  const char* Keys;
  const char* Does;
  bool Video;  // only on the "Video" tab: elsewhere the grids and fields keep the key
};
// The order matters: row i is joined to entry i of Commands in MakeShortcuts, so a row added or
// moved here needs the same change there.
const TKeyCommand kKeyCommands[] = {
    {"PlayPauseKey", "Space", "\"Play\" or \"Pause\"", true},
    {"PreviousFrameKey", "Left", "the previous frame", true},
    {"NextFrameKey", "Right", "the next frame", true},
    {"BackTenKey", "PgUp", "10 frames back", true},
    {"AheadTenKey", "PgDown", "10 frames ahead", true},
    {"FirstFrameKey", "Home", "the first frame", true},
    {"LastFrameKey", "End", "the end of the video", true},
    {"GenerateKey", "Ctrl+G", "\"Generate virtual train\"", false},
    {"RecognitionKey", "Ctrl+R", "\"Recognition\"", false},
    {"OpenKey", "Ctrl+O", "\"Open train…\"", false},
    {"SaveKey", "Ctrl+S", "\"Save train…\"", false},
    {"ExportKey", "Ctrl+E", "\"Export results…\"", false},
    {"WindowGuideKey", "F1", "the README's section on the window", false},
};

QString KeyboardText() {
  QStringList Lines = {"Keyboard", ""};
  // The tab character parts key from description; MakeAboutTab sets the tab stop that lines the
  // descriptions up. NativeText gives the key names as the platform writes them.
  for (const TKeyCommand& K : kKeyCommands)
    Lines << QString("%1\t%2").arg(QKeySequence(K.Keys).toString(QKeySequence::NativeText),
                                   QString::fromUtf8(K.Does));
  // Written by hand, so it has to be kept in step with the Video flags of the table.
  Lines << ""
        << "Space, the arrows, Page Up/Down, Home and End work on the Video tab; a text "
           "or number field keeps Space, the arrows, Home and End. A key whose button is "
           "disabled does nothing.";
  return Lines.join('\n');
}

QString AboutText() {
  QStringList Lines;
  for (const char* Line : kAboutLines) Lines << QString::fromUtf8(Line);
  return Lines.join('\n');
}

QLabel* MakePictureLabel(const QImage& Picture, QWidget* Parent) {
  auto* Label = new QLabel(Parent);
  Label->setPixmap(QPixmap::fromImage(Picture));
  // A fixed size keeps the layout from squeezing the picture; a strip wider than the page scrolls
  // instead.
  Label->setFixedSize(Picture.size());
  return Label;
}

}  // namespace

QWidget* TTestForm::MakeAboutTab() {
  auto* Page = new QWidget;
  auto* Column = new QVBoxLayout(Page);
  auto* Strip = new QScrollArea(Page);
  Strip->setObjectName("AboutPictures");
  auto* Pictures = new QWidget;
  auto* Row = new QHBoxLayout(Pictures);
  Row->addWidget(MakePictureLabel(ThermalWheelPicture(), Pictures), 0, Qt::AlignTop);
  Row->addWidget(MakePictureLabel(ThermalBogiePicture(), Pictures), 0, Qt::AlignTop);
  Row->addStretch(1);
  // The scroll area takes ownership of Pictures here. The row is filled first, since the widget is
  // not resizable by the area and takes its size from its layout.
  Strip->setWidget(Pictures);
  Strip->setFixedHeight(260);
  auto* Text = new QPlainTextEdit(Page);
  Text->setObjectName("AboutText");
  Text->setReadOnly(true);
  Text->setLineWrapMode(QPlainTextEdit::NoWrap);
  Text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Text->setPlainText(AboutText());
  auto* Keyboard = new QPlainTextEdit(Page);
  Keyboard->setObjectName("KeyboardText");
  Keyboard->setReadOnly(true);
  Keyboard->setTabStopDistance(Keyboard->fontMetrics().horizontalAdvance("Ctrl+Right") + 16);
  Keyboard->setPlainText(KeyboardText());
  WindowGuide = new QTextBrowser(Page);
  WindowGuide->setObjectName("WindowGuide");
  // A clicked link would otherwise load its target in place of the guide.
  WindowGuide->setOpenLinks(false);
  AboutPages = new QTabWidget(Page);
  AboutPages->setObjectName("AboutPages");
  AboutPages->addTab(Text, "About");
  AboutPages->addTab(Keyboard, "Keyboard");
  AboutPages->addTab(WindowGuide, "Using the window");
  Column->addWidget(Strip);
  Column->addWidget(AboutPages, 1);
  return Page;
}

void TTestForm::MakeShortcuts() {
  const std::function<void()> Commands[] = {
      [this] { TogglePlayback(); },
      [this] { StepFrames(-1); },
      [this] { StepFrames(1); },
      [this] { StepFrames(-10); },
      [this] { StepFrames(10); },
      [this] { StepFrames(INT_MIN); },
      [this] { StepFrames(INT_MAX); },
      [this] { MakeBtn->click(); },  // a disabled button's click() does nothing
      [this] { Button1->click(); },
      [this] { OpenTrainBtn->click(); },
      [this] { SaveTrainBtn->click(); },
      [this] { Comparison->ExportButton()->click(); },
      [this] { ShowWindowGuide(); },
  };
  // Catches a missing or surplus entry only; two entries swapped would still compile.
  static_assert(std::size(Commands) == std::size(kKeyCommands));
  for (size_t i = 0; i < std::size(kKeyCommands); ++i) {
    auto* Action = new QAction(QString::fromUtf8(kKeyCommands[i].Does), this);
    Action->setObjectName(kKeyCommands[i].Name);
    Action->setShortcut(QKeySequence(kKeyCommands[i].Keys));
    Action->setShortcutContext(Qt::WindowShortcut);
    connect(Action, &QAction::triggered, this, Commands[i]);
    addAction(Action);
    if (kKeyCommands[i].Video) {
      // Set once by hand, because currentChanged reports only later changes of tab. PageControl1
      // must therefore exist before this method runs.
      Action->setEnabled(PageControl1->currentIndex() == kTabVideo);
      connect(PageControl1, &QTabWidget::currentChanged, Action,
              [Action](int Tab) { Action->setEnabled(Tab == kTabVideo); });
    }
  }
}

void TTestForm::TogglePlayback() {
  (TimerVideo->isActive() ? Button3 : Button2)->click();
}

// Moves relative to the bar's position and stops at its ends: on a bar from 0 to 99, a step of 10
// from 95 gives 105, clamped to 99.
void TTestForm::StepFrames(int Frames) {
  if (!FilmPosition->isEnabled()) return;  // as the bar itself: no video, or a stage running
  const int From = FilmPosition->value();
  int To = From;
  // INT_MIN and INT_MAX stand for the two ends and are tested before the sum, as adding INT_MAX to
  // a positive position would overflow.
  if (Frames == INT_MIN)
    To = FilmPosition->minimum();
  else if (Frames == INT_MAX)
    To = FilmPosition->maximum();
  else
    To = std::clamp(From + Frames, FilmPosition->minimum(), FilmPosition->maximum());
  FilmPosition->setValue(To);
}

// Returns the lines from the section's heading up to the next "## " heading. A "### " subheading
// does not match that prefix and stays in. If the heading is not found, the result is empty.
QString TTestForm::WindowGuideText() {
  QFile Readme(":/README.md");
  if (!Readme.open(QIODevice::ReadOnly)) return "The README is not built into this program.";
  const QStringList Lines = QString::fromUtf8(Readme.readAll()).split('\n');
  QStringList Section;
  bool In = false;
  for (const QString& Line : Lines) {
    if (Line.startsWith("## ")) {
      if (In) break;
      // The whole line must equal the heading, so renaming it in the README means changing it here
      // too.
      In = Line == "## Using the window";
    }
    // The pictures are files beside the README, not in the program.
    if (In && !Line.trimmed().startsWith("![")) Section << Line;
  }
  return Section.join('\n');
}

void TTestForm::ShowWindowGuide() {
  // Filled on first use and kept afterwards, including the message for a README that did not open;
  // an empty section is read again on the next call.
  if (WindowGuide->toPlainText().isEmpty()) WindowGuide->setMarkdown(WindowGuideText());
  // The parent is the page MakeAboutTab returned, which must itself be a tab of PageControl1 for
  // this to select it.
  PageControl1->setCurrentWidget(AboutPages->parentWidget());
  AboutPages->setCurrentWidget(WindowGuide);
}

}  // namespace orvo
