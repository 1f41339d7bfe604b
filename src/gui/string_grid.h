// A grid of texts with one fixed header row and one fixed first column, filled from a
// TTextTable (row 0 is the header row, column 0 the fixed column). The fixed row and column are
// the view's headers, so they stay in place while the cells scroll; the table's first cell sits
// in the corner. Cells(Col, Row) reads the texts back in the table's own coordinates.
#pragma once

#include <QTableView>

#include "shell/grid_tables.h"

class QAbstractButton;

namespace orvo {

class TTextTableModel;

class TStringGrid final : public QTableView {
  Q_OBJECT

 public:
  TStringGrid(const QString& Name, int ColumnWidth, QWidget* Parent = nullptr);

  void SetTable(const TTextTable& Table);
  const TTextTable& Table() const;
  int RowCount() const;
  int ColCount() const;
  // The text of column Col, row Row (row 0 = header row); empty outside the table.
  QString Cells(int Col, int Row) const;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void PaintCorner();

  TTextTableModel* FModel;
  QAbstractButton* FCorner = nullptr;
};

}  // namespace orvo
