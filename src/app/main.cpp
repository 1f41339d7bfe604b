// The entry of the workbench window program. Start-up runs in this order before any window
// exists: the standard descriptors kept from being reused, exception reporting (the event log),
// the working folders with '.' as decimal separator, the circle search workspace; then the
// application's names (under which the window's settings are kept), the progress window
// (hidden) and the main window, and the message loop until the main window is closed. Shutdown
// runs the reverse.
#include <QApplication>

#include "diagnostics/exception_hook.h"
#include "diameter/circle_workspace.h"
#include "gui/progress_form.h"
#include "gui/test_form.h"
#include "pipeline/stage_factory.h"
#include "shell/file_access.h"
#include "shell/text_format.h"
#include "shell/working_folders.h"

namespace {

// The windows and the message loop; everything Qt is gone when this returns.
int RunWindows(int argc, char** argv) {
  // The window's kept settings go under these names (~/.config/ORVO/orvo-workbench.conf).
  QCoreApplication::setOrganizationName("ORVO");
  QCoreApplication::setApplicationName("orvo-workbench");
  QApplication App(argc, argv);
  // Qt has set the locale from the environment: numbers go back to '.' as decimal separator.
  orvo::UseDotDecimalSeparator();

  orvo::TDefaultStageFactory Factory;
  // Made before the main window, so that it is still there while the main window goes.
  orvo::TProgressForm ProgressForm;
  orvo::TTestForm MainForm(Factory);
  MainForm.SetProgressForm(&ProgressForm);
  MainForm.show();
  const int Result = App.exec();
  // Normally done when the window closed; makes sure no worker outlives the windows.
  MainForm.ShutdownPipeline();
  return Result;
}

}  // namespace

int main(int argc, char** argv) {
  orvo::ReserveStandardDescriptors();  // before anything opens a file
  orvo::TExceptionReportingGuard Reporting;
  orvo::InitWorkingFolders();
  orvo::StartCircleWorkspace();  // built while the first stages run
  const int Result = RunWindows(argc, argv);
  orvo::FreeCircleWorkspace();
  return Result;
}
