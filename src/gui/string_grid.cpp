/*
 * Shows a text table in a Qt table view whose headers are the table's own first row and column.
 * SetTable copies the table into the model, and the view reads it back through Text. The model's
 * indexes leave out the headers, so its (0, 0) is column 1, row 1 of the table, while the grid's
 * own methods use table coordinates. The table's (0, 0) belongs to neither header and is painted
 * on the corner button.
 */
#include "gui/string_grid.h"

#include <QAbstractButton>
#include <QAbstractTableModel>
#include <QEvent>
#include <QHeaderView>
#include <QStyleOptionHeader>
#include <QStylePainter>

namespace orvo {

// The table as a Qt model: the header row becomes the horizontal header, the first column the
// vertical header, the rest the cells.
class TTextTableModel final : public QAbstractTableModel {
 public:
  using QAbstractTableModel::QAbstractTableModel;

  void SetTable(const TTextTable& Table) {
    beginResetModel();
    FTable = Table;
    FColumns = 0;
    // Rows may differ in length, and the widest sets the count: rows of 3, 5 and 2 cells give 5,
    // which makes 4 model columns. This runs before endResetModel so that the view never reads the
    // new table with the old count.
    for (const auto& Row : FTable) FColumns = std::max(FColumns, static_cast<int>(Row.size()));
    endResetModel();
  }
  const TTextTable& Table() const { return FTable; }
  int Rows() const { return static_cast<int>(FTable.size()); }
  int Columns() const { return FColumns; }
  QString Text(int Col, int Row) const {
    // Positions outside the table, and cells missing from a short row, give an empty string.
    if (Row < 0 || Row >= Rows() || Col < 0) return {};
    const auto& Cells = FTable[static_cast<size_t>(Row)];
    return Col < static_cast<int>(Cells.size()) ? QString::fromStdString(Cells[Col]) : QString();
  }

  int rowCount(const QModelIndex& Parent) const override {
    // A flat table has no children under a valid index. The max keeps an empty table at 0 instead
    // of -1.
    return Parent.isValid() ? 0 : std::max(0, Rows() - 1);
  }
  int columnCount(const QModelIndex& Parent) const override {
    return Parent.isValid() ? 0 : std::max(0, FColumns - 1);
  }
  QVariant data(const QModelIndex& Index, int Role) const override {
    if (Role != Qt::DisplayRole || !Index.isValid()) return {};
    return Text(Index.column() + 1, Index.row() + 1);
  }
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override {
    if (Role != Qt::DisplayRole) return {};
    return Orientation == Qt::Horizontal ? Text(Section + 1, 0) : Text(0, Section + 1);
  }

 private:
  TTextTable FTable;
  int FColumns = 0;
};

TStringGrid::TStringGrid(const QString& Name, int ColumnWidth, QWidget* Parent)
    : QTableView(Parent), FModel(new TTextTableModel(this)) {
  setObjectName(Name);
  setModel(FModel);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  const int RowHeight = fontMetrics().height() + 6;
  for (QHeaderView* Header : {horizontalHeader(), verticalHeader()}) {
    Header->setSectionResizeMode(QHeaderView::Fixed);
    Header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Header->setHighlightSections(false);
  }
  horizontalHeader()->setDefaultSectionSize(ColumnWidth);
  horizontalHeader()->setFixedHeight(RowHeight);
  verticalHeader()->setDefaultSectionSize(RowHeight);
  verticalHeader()->setFixedWidth(ColumnWidth);
  // QTableView makes this button itself and has no accessor for it, so it is looked up among the
  // children. The result may be null, which the code using it allows for.
  FCorner = findChild<QAbstractButton*>();
  if (FCorner) FCorner->installEventFilter(this);
}

void TStringGrid::SetTable(const TTextTable& Table) {
  FModel->SetTable(Table);
  // No header view draws the corner, so it needs its own repaint to show the new cell.
  if (FCorner) FCorner->update();
}

const TTextTable& TStringGrid::Table() const {
  return FModel->Table();
}
int TStringGrid::RowCount() const {
  return FModel->Rows();
}
int TStringGrid::ColCount() const {
  return FModel->Columns();
}
QString TStringGrid::Cells(int Col, int Row) const {
  return FModel->Text(Col, Row);
}

bool TStringGrid::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == FCorner && Event->type() == QEvent::Paint) {
    PaintCorner();
    // Returning true keeps the button from painting itself over the text.
    return true;
  }
  return QTableView::eventFilter(Watched, Event);
}

// The corner is the cell where the header row meets the fixed column: it shows that cell's text.
void TStringGrid::PaintCorner() {
  QStyleOptionHeader Option;
  Option.initFrom(FCorner);
  Option.rect = FCorner->rect();
  Option.text = FModel->Text(0, 0);
  Option.textAlignment = Qt::AlignLeft | Qt::AlignVCenter;
  Option.position = QStyleOptionHeader::OnlyOneSection;
  // A widget can be painted only during its paint event, so PaintCorner must be called from the
  // event filter's paint branch and nowhere else.
  QStylePainter Painter(FCorner);
  Painter.drawControl(QStyle::CE_Header, Option);
}

}  // namespace orvo
