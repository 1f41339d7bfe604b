// What both window test programs share: finding a control by name, reading a grid row, and
// the private runtime folder Qt wants when it runs as root.
#pragma once

#include <stdlib.h>

#include <QDir>
#include <QStringList>
#include <QWidget>
#include <cstdlib>

#include "gui/string_grid.h"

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

// Qt running as root wants a private runtime folder; make one when none is given.
inline void EnsureRuntimeFolder() {
  const char* Current = std::getenv("XDG_RUNTIME_DIR");
  if (Current && QDir(Current).exists()) return;
  char Template[] = "/tmp/orvo-gui-tests-XXXXXX";
  if (const char* Folder = mkdtemp(Template)) setenv("XDG_RUNTIME_DIR", Folder, 1);
}

}  // namespace orvo
