// The main window's file actions: "Save train…", "Open train…" and "Export results…".
#include "gui/test_form.h"

#include <QDir>
#include <QFileDialog>
#include <filesystem>

#include "pipeline/alarm_report.h"
#include "pipeline/compare_report.h"
#include "pipeline/run_outputs.h"
#include "shell/file_access.h"
#include "trainio/saved_train.h"

namespace orvo {

void TTestForm::SaveTrainBtnClick() {
  // The same test that allows a generation also gates saving; the refusal text comes from the
  // controller, with "Saving" naming the command.
  if (!FController->CanGenerate()) return ShowStatus(FController->BusyRefusal("Saving"));
  if (const std::optional<std::string> Refusal = SaveTrainRefusal(*FController))
    return ShowStatus(*Refusal);
  // A folder dialog with the frame format as its file type (Qt's own dialog: the platform's
  // folder dialogs offer no file type).
  static const QStringList Formats = {
      "16-bit PNG frames, one file a frame: L/000000.png, ... (*)",
      "Multi-page 16-bit TIFF, one file a channel: L.tif, R.tif (*)"};
  QFileDialog Dialog(this, "Save the train into the folder");
  Dialog.setOption(QFileDialog::DontUseNativeDialog);
  Dialog.setFileMode(QFileDialog::Directory);
  Dialog.setOption(QFileDialog::ShowDirsOnly);
  Dialog.setNameFilters(Formats);
  Dialog.setLabelText(QFileDialog::FileType, "Frame format:");
  // Cancelling ends here with nothing started; the check for an empty selection also guards the
  // first() below.
  if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty()) return;
  // The format is told by comparing the chosen filter's text with the second entry of Formats, so
  // the TIFF entry must stay second; any other text means PNG.
  SaveTrainTo(Dialog.selectedFiles().first(), Dialog.selectedNameFilter() == Formats[1]
                                                  ? TTrainFormat::tfTiff
                                                  : TTrainFormat::tfPng);
}

void TTestForm::OpenTrainBtnClick() {
  if (!FController->CanGenerate()) return ShowStatus(FController->BusyRefusal("Opening"));
  const QString Folder = QFileDialog::getExistingDirectory(this, "Open the train in the folder");
  if (!Folder.isEmpty()) OpenTrainFrom(Folder);
}

bool TTestForm::SaveTrainTo(const QString& Folder, TTrainFormat Format) {
  // Asked here, after the dialog, because its event loop keeps delivering queued calls:
  // StartExternal may have run while the user was choosing a folder.
  if (RefusedForExternal("Saving")) return false;
  FResetFrom = kNoStageBars;
  const std::filesystem::path Dir = Folder.toStdString();
  const TPipelineController& Train = *FController;  // left as it is while the worker reads it
  // The job outlives this call, so it holds its own copies of Dir and Format; the train is
  // captured by reference and belongs to the window's controller.
  return FController->StartSave(Folder.toStdString(),
                                [Dir, Format, &Train](const TFilesProgress& Progress) {
                                  SaveTrain(Dir, Train, Format, Progress);
                                });
}

bool TTestForm::OpenTrainFrom(const QString& Folder) {
  // The external algorithm's worker reads the controller's train through a reference, so the train
  // must not be replaced under it.
  if (RefusedForExternal("Opening")) return false;
  FResetFrom = kNoStageBars;  // the stages' bars are reset once the train is there
  const std::filesystem::path Dir = Folder.toStdString();
  // The job is given only the folder and returns what it read, so it does not touch the current
  // train while reading.
  return FController->StartOpen(Folder.toStdString(), [Dir](const TFilesProgress& Progress) {
    return LoadTrain(Dir, SystemMemoryReaders(), Progress);
  });
}

// Refusals are left to ExportResults, which checks them once a folder is chosen; a cancelled
// dialog gives an empty name and exports nothing.
void TTestForm::ExportBtnClick() {
  const QString Folder = QFileDialog::getExistingDirectory(this, "Export results into the folder");
  if (!Folder.isEmpty()) ExportResults(Folder);
}

bool TTestForm::ExportResults(const QString& Folder) {
  // The export reads the run's results directly on the GUI thread, so no worker may still be
  // changing them.
  if (FController->WorkersAlive()) {
    ShowStatus("Export refused: the workers of the run are still running");
    return false;
  }
  if (RefusedForExternal("Export")) return false;
  try {
    // The method comes from the first task's record, not from the combo box, whose choice may have
    // changed since the run.
    const TRunComparison Run = CompareRun(*FController, FController->Task[0].CircleMethod);
    const bool Truth = FController->GroundTruth();  // a recording has nothing to compare with
    const TRunAlarms RunAlarmList = RunAlarms(*FController, Truth ? &Run : nullptr);
    TRunOutputs Outputs;
    Outputs.TablesDir = Folder.toStdString();
    Outputs.JsonFile = QDir(Folder).filePath("run.json").toStdString();
    Outputs.Comparison = ComparisonMemberJson(Truth, Run, RunAlarmList);
    // An empty object unless an external run has ended on this train.
    Outputs.Extra = ExternalMembers();
    WriteRunOutputs(*FController, RunAlarmList, Outputs);
  } catch (const std::exception& E) {
    ShowStatus(std::string("Export failed: ") + E.what());
    return false;
  }
  ShowStatus("Results exported to " + Folder.toStdString());
  return true;
}

}  // namespace orvo
