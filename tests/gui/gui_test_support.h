// What both window test programs share: the two windows and the ways to reach their controls,
// reading a grid row or a chart line, and the private runtime folder Qt wants as root.
#pragma once

#include <stdlib.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QChartView>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPushButton>
#include <QSettings>
#include <QStringList>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <memory>

#include "gui/progress_form.h"
#include "gui/string_grid.h"
#include "gui/test_form.h"

namespace orvo {

template <typename T>
T* Child(QWidget* Parent, const char* Name) {
  T* W = Parent->findChild<T*>(Name);
  if (!W) qFatal("no control named %s", Name);
  return W;
}

inline QStringList Row(const TStringGrid* Grid, int RowIndex) {
  QStringList Cells;
  for (int c = 0; c < Grid->ColCount(); ++c) Cells << Grid->Cells(c, RowIndex);
  return Cells;
}

// The main window and the progress window over a factory, shown as the program shows them.
class TFormFixture : public QObject {
 protected:
  // A window as at the program's first start: no setting kept from an earlier window; or, not
  // FirstStart, one reading what the last window kept.
  void OpenWindows(TStageWorkerFactory& Factory, bool FirstStart = true) {
    if (FirstStart) QSettings().clear();
    Form = std::make_unique<TTestForm>(Factory);
    Progress = std::make_unique<TProgressForm>();
    Form->SetProgressForm(Progress.get());
    Form->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form.get()));
  }
  void CloseWindows() {
    Form.reset();
    Progress.reset();
  }

  QString Status() { return Child<QLabel>(Form.get(), "StatusLine")->text(); }
  QTabWidget* Tabs() { return Child<QTabWidget>(Form.get(), "PageControl1"); }
  QTimer* Timer() { return Form->findChild<QTimer*>("TimerVideo"); }
  TStringGrid* Grid(const char* Name) { return Child<TStringGrid>(Form.get(), Name); }
  TPictureBox* Picture(const char* Name) { return Child<TPictureBox>(Form.get(), Name); }
  QLabel* Label(const char* Name) { return Child<QLabel>(Form.get(), Name); }
  void Click(const char* Name) {
    QTest::mouseClick(Child<QPushButton>(Form.get(), Name), Qt::LeftButton);
  }

  std::unique_ptr<TTestForm> Form;
  std::unique_ptr<TProgressForm> Progress;
};

// Moves the cursor over the centre of picture pixel (Column, Row) of a picture, as the mouse does.
inline void HoverPixel(TPictureBox* Box, int Column, int Row) {
  const QRect Area = Box->PictureRect();
  const QPointF At(Area.left() + (Column + 0.5) * Area.width() / kFrameWidth,
                   Area.top() + (Row + 0.5) * Area.height() / kFrameHeight);
  QMouseEvent Move(QEvent::MouseMove, At, Box->mapToGlobal(At), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QCoreApplication::sendEvent(Box, &Move);
}

// Sends a mouse event to a control at a point of it, as the mouse does.
inline void SendMouse(QWidget* To, QEvent::Type Type, QPointF At, Qt::MouseButton Button,
                      Qt::MouseButtons Held) {
  QMouseEvent E(Type, At, To->mapToGlobal(At), Button, Held, Qt::NoModifier);
  QCoreApplication::sendEvent(To, &E);
}

// Drags with the left button from one point of a control to another.
inline void Drag(QWidget* On, QPointF From, QPointF To) {
  SendMouse(On, QEvent::MouseButtonPress, From, Qt::LeftButton, Qt::LeftButton);
  SendMouse(On, QEvent::MouseMove, (From + To) / 2, Qt::NoButton, Qt::LeftButton);
  SendMouse(On, QEvent::MouseMove, To, Qt::NoButton, Qt::LeftButton);
  SendMouse(On, QEvent::MouseButtonRelease, To, Qt::LeftButton, Qt::NoButton);
}

// Double-clicks the cell (Row, Column) of a grid, as the mouse does.
inline void DoubleClickCell(QAbstractItemView* View, int Row, int Column) {
  QApplication::processEvents();  // a page just opened is laid out
  const QModelIndex Index = View->model()->index(Row, Column);
  View->scrollTo(Index);
  const QPoint At = View->visualRect(Index).center();
  QWidget* Port = View->viewport();
  SendMouse(Port, QEvent::MouseButtonPress, At, Qt::LeftButton, Qt::LeftButton);
  SendMouse(Port, QEvent::MouseButtonRelease, At, Qt::LeftButton, Qt::NoButton);
  SendMouse(Port, QEvent::MouseButtonDblClick, At, Qt::LeftButton, Qt::LeftButton);
  SendMouse(Port, QEvent::MouseButtonRelease, At, Qt::LeftButton, Qt::NoButton);
}

// The headers and cells of a grid that are cut: wider than their column (or, for the first
// column of a grid whose rows have headers, than the row headers' width).
inline QStringList ClippedCells(QTableView* Table) {
  QStringList Clipped;
  QHeaderView* Header = Table->horizontalHeader();
  for (int c = 0; c < Table->model()->columnCount(); ++c) {
    if (Header->sectionSizeHint(c) > Header->sectionSize(c))
      Clipped << "header " + Table->model()->headerData(c, Qt::Horizontal).toString();
    if (Table->model()->rowCount() > 0 &&
        static_cast<QAbstractItemView*>(Table)->sizeHintForColumn(c) > Table->columnWidth(c))
      Clipped << "values of " + Table->model()->headerData(c, Qt::Horizontal).toString();
  }
  QHeaderView* Rows = Table->verticalHeader();
  if (Rows->isVisible() && Rows->sizeHint().width() > Rows->width()) Clipped << "row headers";
  return Clipped;
}

// ClippedCells of every grid on every tab and page of a tab control, each page opened in turn.
inline QStringList ClippedCellsOnEveryTab(QTabWidget* Tabs) {
  QStringList Clipped;
  const auto Check = [&](QWidget* Page) {
    QApplication::processEvents();  // laid out at the window's size
    for (QTableView* Table : Page->findChildren<QTableView*>())
      if (Table->isVisible())
        if (const QStringList Cut = ClippedCells(Table); !Cut.isEmpty())
          Clipped << Table->objectName() + ": " + Cut.join(", ");
  };
  for (int Tab = 0; Tab < Tabs->count(); ++Tab) {
    Tabs->setCurrentIndex(Tab);
    Check(Tabs->widget(Tab));
    for (QTabWidget* Inner : Tabs->widget(Tab)->findChildren<QTabWidget*>())
      for (int Page = 0; Page < Inner->count(); ++Page) {
        Inner->setCurrentIndex(Page);
        Check(Inner->widget(Page));
      }
  }
  return Clipped;
}

// The points of a line of the "Speed" tab's charts.
inline QList<QPointF> SeriesPoints(QWidget* Form, const char* Name) {
  for (const QChartView* View : Form->findChildren<QChartView*>())
    if (auto* Series = View->chart()->findChild<QLineSeries*>(Name)) return Series->points();
  qFatal("no chart line named %s", Name);
}

// The windows' settings in a folder of the test program's own, never the user's: QSettings of
// the default format writes there for as long as the program runs. Called before QApplication.
inline void UsePrivateSettings() {
  static const QTemporaryDir Folder(QDir::tempPath() + "/orvo-gui-settings-XXXXXX");
  if (!Folder.isValid()) qFatal("cannot make a settings folder");
  QCoreApplication::setOrganizationName("ORVO");
  QCoreApplication::setApplicationName("orvo-workbench-tests");
  QSettings::setDefaultFormat(QSettings::IniFormat);
  for (const QSettings::Format Format : {QSettings::NativeFormat, QSettings::IniFormat})
    for (const QSettings::Scope Scope : {QSettings::UserScope, QSettings::SystemScope})
      QSettings::setPath(Format, Scope, Folder.path());
}

// Qt running as root wants a private runtime folder; make one when none is given.
inline void EnsureRuntimeFolder() {
  const char* Current = std::getenv("XDG_RUNTIME_DIR");
  if (Current && QDir(Current).exists()) return;
  char Template[] = "/tmp/orvo-gui-tests-XXXXXX";
  if (const char* Folder = mkdtemp(Template)) setenv("XDG_RUNTIME_DIR", Folder, 1);
}

}  // namespace orvo
