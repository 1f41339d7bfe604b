// The start of a window test program over the real stage workers: the runtime and settings
// folders of its own, a private set of working folders (the workers write their debug files
// there) with the wagon catalogue copied beside it, the circle search workspace, '.' as decimal
// separator; all removed again at the end.
#pragma once

#include <stdlib.h>

#include <QApplication>
#include <QTest>
#include <filesystem>

#include "diameter/circle_workspace.h"
#include "gui_test_support.h"
#include "shell/text_format.h"
#include "shell/working_folders.h"

namespace orvo {

template <typename TTest>
int RunWithRealStages(int argc, char** argv) {
  EnsureRuntimeFolder();
  UsePrivateSettings();
  char Template[] = "/tmp/orvo-gui-stages-XXXXXX";
  const char* Made = mkdtemp(Template);
  if (!Made) qFatal("cannot make a working folder");
  const std::filesystem::path Working = Made;
  const std::filesystem::path Exe = std::filesystem::read_symlink("/proc/self/exe");
  std::filesystem::copy_file(Exe.parent_path() / "vag.dat", Working / "vag.dat");
  InitWorkingFolders(Working);
  BuildCircleWorkspace();
  int Result;
  {
    QApplication App(argc, argv);
    UseDotDecimalSeparator();
    TTest Test;
    Result = QTest::qExec(&Test, argc, argv);
  }
  FreeCircleWorkspace();
  std::error_code Ec;
  std::filesystem::remove_all(Working, Ec);
  return Result;
}

}  // namespace orvo
