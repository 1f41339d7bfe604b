// The window's "External algorithm" over the real stage workers on a short virtual train: after
// a recognition the command runs on a worker of its own, and a command handing back the chain's
// own wheels scores as the chain on the Comparison and Alarms tabs and in the exported run.json.
// A command that fails, writes garbage or hangs past its time limit is a failed status with its
// reason and its output in the event log, and leaves the chain's results as they were; "Stop"
// and closing the window end a command that hangs, its whole process group with it, while the
// window stays responsive and refuses what would change the train.
#include <QDoubleSpinBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "diagnostics/global_error_manager.h"
#include "gui_test_support.h"
#include "pipeline/stage_factory.h"
#include "real_stages_main.h"
#include "support/process_group.h"
#include "support/read_text.h"
#include "trainio/json_document.h"

namespace orvo {

namespace {

constexpr int kChainTimeoutMs = 60000;

// The document without what differs from run to run (the stages' times) and without its
// "external" member, which is returned apart.
TJson WithoutTimes(TJson Document, TJson* External = nullptr) {
  for (TJson& Channel : Document["channels"]) Channel.erase("stages");
  if (External) *External = Document.contains("external") ? Document["external"] : TJson();
  Document.erase("external");
  return Document;
}

}  // namespace

class TExternalTest final : public TFormFixture {
  Q_OBJECT

  TDefaultStageFactory Factory;
  QTemporaryDir FFolder;
  QString FLog;
  std::shared_ptr<tErrorManager> FPreviousLog;
  TJson FChain;  // the run document of the chain alone

  TPipelineController& Controller() { return Form->Controller(); }
  QString Path(const QString& Name) const { return FFolder.filePath(Name); }
  QString LogText() {
    QFile Log(FLog);
    return Log.open(QIODevice::ReadOnly) ? QString::fromUtf8(Log.readAll()) : QString();
  }
  QString Text(const char* Label) { return Child<QLabel>(Form.get(), Label)->text(); }
  TJson Exported(const QString& Name) {
    QDir().mkpath(Path(Name));
    if (!Form->ExportResults(Path(Name))) qFatal("the export failed: %s", qPrintable(Status()));
    return ParseJson(ReadText((Path(Name) + "/run.json").toStdString()), "run.json");
  }
  void Recognise() {
    Click("Button1");
    QTRY_VERIFY_WITH_TIMEOUT(
        Controller().ChainEnded(0) && Controller().ChainEnded(1) && !Controller().WorkersAlive(),
        kChainTimeoutMs);
  }
  void SetExternal(const QString& Command, double Timeout = 0) {
    Child<QLineEdit>(Form.get(), "Edit_External")->setText(Command);
    Child<QDoubleSpinBox>(Form.get(), "SE_ExternalTimeout")->setValue(Timeout);
  }
  // Recognition, then the external algorithm to its end.
  void RecogniseWithExternal() {
    Recognise();
    QTRY_VERIFY_WITH_TIMEOUT(Form->ExternalRun().has_value(), kChainTimeoutMs);
    QVERIFY(!Form->ExternalRunning());
  }
  // A recognition whose external algorithm hangs with a child in its group; the group's number.
  pid_t StartHangingCommand() {
    QFile::remove(Path("group"));
    SetExternal("echo $$ > '" + Path("group") + "'; sleep 100 & sleep 100 # {out}");
    Click("Button1");
    if (!QTest::qWaitFor([&] { return Form->ExternalRunning() && QFile(Path("group")).size() > 0; },
                         kChainTimeoutMs))
      return 0;
    return std::stoi(ReadText(Path("group").toStdString()));
  }
  void CommandsAre(bool Enabled) {
    for (const char* Name : {"MakeBtn", "SaveTrainBtn", "OpenTrainBtn", "Button1"})
      QVERIFY2(Child<QPushButton>(Form.get(), Name)->isEnabled() == Enabled, Name);
  }

 private slots:
  // Every test: a window at its first start, a short train recognised, its document kept.
  void init() {
    FLog = Path("events.log");
    QFile::remove(FLog);
    FPreviousLog = SetGlobalErrorManager(std::make_shared<tErrorManager>(FLog.toStdString()));
    OpenWindows(Factory);
    Child<QSpinBox>(Form.get(), "JvSE_Speed")->setValue(20);
    Child<QSpinBox>(Form.get(), "JvSE_WagCount")->setValue(1);
    Child<QLineEdit>(Form.get(), "Edit_SeedLeft")->setText("3");
    Click("MakeBtn");
    QTRY_VERIFY_WITH_TIMEOUT(!Controller().WorkersAlive() && Controller().StageSucceeded(1, stEmul),
                             kChainTimeoutMs);
    Recognise();
    QVERIFY(!Form->ExternalRun());  // the field is empty: no external algorithm
    FChain = WithoutTimes(Exported("chain"));
  }
  void cleanup() {
    CloseWindows();
    SetGlobalErrorManager(FPreviousLog);
  }

  void aCommandHandingBackTheChainsWheelsScoresAsTheChain() {
    SetExternal("cp '" + Path("chain/run.json") + "' {out}; ls {train}/L/000000.png; echo copied");
    RecogniseWithExternal();
    QCOMPARE(QString::fromStdString(Form->ExternalRun()->Status), QString("ok"));
    QVERIFY2(Text("ExternalCompareStatus").startsWith("External algorithm: ok in "),
             qPrintable(Text("ExternalCompareStatus")));
    QVERIFY(Status().contains("; External algorithm: ok in "));
    // Its measures beside the chain's: every "ext." cell as the chain's own.
    auto* Table = Child<QTableWidget>(Form.get(), "SG_ExternalCompare");
    QCOMPARE(Table->columnCount(), 4);
    QCOMPARE(Table->horizontalHeaderItem(2)->text(), QString("ext. L"));
    QVERIFY(Table->rowCount() > 5);
    for (int r = 0; r < Table->rowCount(); ++r)
      for (int c = 0; c < 2; ++c)
        QCOMPARE(Table->item(r, c + 2)->text(), Table->item(r, c)->text());
    QCOMPARE(Text("ExternalAlarmSummary"), Text("AlarmSummary"));
    QCOMPARE(Text("ExternalAlarmScore"), Text("AlarmScore"));
    const QString Log = LogText();
    QVERIFY2(Log.contains("external| copied") && Log.contains("/train/L/000000.png"),
             qPrintable(Log));
    // The document: the chain's, with the runner's "external" member scoring as the chain.
    TJson External;
    const TJson Document = WithoutTimes(Exported("with"), &External);
    QCOMPARE(JsonText(Document), JsonText(FChain));
    QVERIFY(External["status"] == "ok");
    QVERIFY(External["seconds"].is_number());
    QCOMPARE(JsonText(External["comparison"]), JsonText(FChain["comparison"]));
    QCOMPARE(JsonText(External["alarms"]), JsonText(FChain["alarms"]));
    // A new train leaves nothing of it.
    Click("MakeBtn");
    QVERIFY(!Form->ExternalRun());
    QVERIFY(!Child<QGroupBox>(Form.get(), "ExternalComparison")->isVisibleTo(Form.get()));
    QTRY_VERIFY_WITH_TIMEOUT(!Controller().WorkersAlive(), kChainTimeoutMs);
  }

  void aFailingCommandIsAFailedStatusAndTheChainStays_data() {
    QTest::addColumn<QString>("Command");
    QTest::addColumn<double>("Timeout");
    QTest::addColumn<QString>("Fate");
    QTest::addColumn<QString>("Output");
    QTest::newRow("fails") << "echo 'no luck' >&2; exit 3 # {out}" << 0.0 << "failed: exit status 3"
                           << "external| no luck";
    QTest::newRow("writes garbage") << "echo '{\"channels\": 7}' > {out}; echo wrote" << 0.0
                                    << "failed: results channels: not an array"
                                    << "external| wrote";
    QTest::newRow("writes nothing") << "true {out}" << 0.0 << "failed: no results file written"
                                    << "";
    QTest::newRow("has no {out}") << "echo {train}" << 0.0
                                  << "failed: no {out} in the command: the file it writes its "
                                     "results to"
                                  << "";
    QTest::newRow("hangs") << "echo waiting; sleep 100 # {out}" << 1.0 << "timeout"
                           << "external| waiting";
  }
  void aFailingCommandIsAFailedStatusAndTheChainStays() {
    QFETCH(QString, Command);
    QFETCH(double, Timeout);
    QFETCH(QString, Fate);
    QFETCH(QString, Output);
    SetExternal(Command, Timeout);
    RecogniseWithExternal();
    QCOMPARE(QString::fromStdString(Form->ExternalRun()->Status), Fate);
    QVERIFY2(Text("ExternalCompareStatus").startsWith("External algorithm: " + Fate),
             qPrintable(Text("ExternalCompareStatus")));
    QVERIFY(Text("ExternalAlarmStatus").startsWith("External algorithm: " + Fate));
    QVERIFY(!Child<QTableWidget>(Form.get(), "SG_ExternalCompare")->isVisibleTo(Form.get()));
    const QString Log = LogText();
    QVERIFY2(Log.contains("wrn External algorithm: " + Fate), qPrintable(Log));
    QVERIFY2(Log.contains(Output), qPrintable(Log));
    TJson External;
    QCOMPARE(JsonText(WithoutTimes(Exported("failed"), &External)), JsonText(FChain));
    QCOMPARE(QString::fromStdString(External["status"].get<std::string>()), Fate);
    QVERIFY(External["comparison"].is_null() && External["alarms"].is_null());
    CommandsAre(true);
  }

  void stopEndsAHangingCommandWhileTheWindowWorks() {
    const pid_t Group = StartHangingCommand();
    QVERIFY(Group > 0);
    // The window goes on: its timers tick, it plays, and it refuses what would change the train.
    int Ticks = 0;
    QTimer Tick;
    connect(&Tick, &QTimer::timeout, this, [&] { ++Ticks; });
    Tick.start(5);
    QTRY_VERIFY(Ticks >= 5);
    QVERIFY(Form->ExternalRunning());
    CommandsAre(false);
    QVERIFY(!Child<QPushButton>(Form.get(), "ExportBtn")->isEnabled());
    QVERIFY(Child<QPushButton>(Form.get(), "StopExternalBtn")->isEnabled());
    Form->MakeBtnClick();
    QCOMPARE(Status(), QString("Generation refused: the external algorithm is still running"));
    QVERIFY(!Form->ExportResults(Path("busy")));
    Click("StopExternalBtn");
    QTRY_VERIFY_WITH_TIMEOUT(!Form->ExternalRunning(), 10000);
    QCOMPARE(QString::fromStdString(Form->ExternalRun()->Status), QString("failed: stopped"));
    QCOMPARE(LiveProcessesOfGroup(Group), 0);
    CommandsAre(true);
    QVERIFY(Child<QPushButton>(Form.get(), "ExportBtn")->isEnabled());
    QVERIFY(!Child<QPushButton>(Form.get(), "StopExternalBtn")->isEnabled());
  }

  void closingTheWindowEndsTheCommand() {
    const pid_t Group = StartHangingCommand();
    QVERIFY(Group > 0);
    // The window waits for the command to end, then closes.
    Form->close();
    QTRY_VERIFY_WITH_TIMEOUT(!Form->isVisible(), 10000);
    QCOMPARE(QString::fromStdString(Form->ExternalRun()->Status), QString("failed: stopped"));
    QCOMPARE(LiveProcessesOfGroup(Group), 0);
  }

  void destroyingTheWindowEndsTheCommand() {
    const pid_t Group = StartHangingCommand();
    QVERIFY(Group > 0);
    CloseWindows();
    QCOMPARE(LiveProcessesOfGroup(Group), 0);
  }
};

}  // namespace orvo

int main(int argc, char** argv) {
  return orvo::RunWithRealStages<orvo::TExternalTest>(argc, argv);
}

#include "test_external.moc"
