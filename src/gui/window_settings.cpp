/*
 * Keeps a list of closures, one entry per registered control or value, and each later operation is
 * a loop over that list in the order of registration. Registering a control reads its present
 * value as the default, so Keep and KeepChildren must run before Load; otherwise a saved value
 * would become the default. The closures hold plain pointers to the controls, which must therefore
 * outlive each later use of the list. Load goes through the strict readers IntOf, DoubleOf, BoolOf
 * and TextOf, because an ini-backed QSettings hands numbers and booleans back as text.
 */
#include "gui/window_settings.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSettings>
#include <QSpinBox>
#include <QValidator>
#include <climits>
#include <cmath>
#include <stdexcept>

#include "diagnostics/global_error_manager.h"

namespace orvo {

namespace {

// Bool is left out on purpose: QVariant would convert true to 1, and a saved flag would pass as a
// number.
bool IsIntegerType(const QVariant& V) {
  switch (V.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
      return true;
    default:
      return false;
  }
}

// Completes the sentence "is ..." in Load's message; 'g' with ten digits prints 0.5 as "0.5",
// without trailing zeros.
QString RangeText(double Min, double Max) {
  return QString("out of range (%1 to %2)").arg(Min, 0, 'g', 10).arg(Max, 0, 'g', 10);
}

// How a saved value is named in the event log: its text, cut short, or its type.
QString SavedValueText(const QVariant& Saved) {
  if (const std::optional<QString> Text = TWindowSettings::TextOf(Saved)) {
    QString Shown = Text->left(40);
    // Line breaks and other unprintable characters become '?', so the value cannot split its log
    // line.
    for (QChar& C : Shown)
      if (!C.isPrint()) C = '?';
    // The length is taken from the whole text, not from the cut one: 41 characters show as 40 and
    // an ellipsis.
    return "\"" + Shown + (Text->size() > 40 ? "…\"" : "\"");
  }
  if (IsIntegerType(Saved) || Saved.typeId() == QMetaType::Double ||
      Saved.typeId() == QMetaType::Bool)
    return Saved.toString();
  return QString("of type %1").arg(Saved.isValid() ? Saved.typeName() : "none");
}

}  // namespace

std::optional<int> TWindowSettings::IntOf(const QVariant& Saved) {
  bool Ok = false;
  qlonglong Value = 0;
  if (IsIntegerType(Saved))
    Value = Saved.toLongLong(&Ok);
  else if (Saved.typeId() == QMetaType::QString)
    Value = Saved.toString().toLongLong(&Ok);
  // The number is read in 64 bits first, so a text like "3000000000" fails this test instead of
  // being mangled by the cast. "2.5" has already failed, since it does not parse as an integer.
  if (!Ok || Value < INT_MIN || Value > INT_MAX) return std::nullopt;
  return static_cast<int>(Value);
}

std::optional<double> TWindowSettings::DoubleOf(const QVariant& Saved) {
  bool Ok = false;
  double Value = 0;
  if (IsIntegerType(Saved) || Saved.typeId() == QMetaType::Double ||
      Saved.typeId() == QMetaType::Float)
    Value = Saved.toDouble(&Ok);
  else if (Saved.typeId() == QMetaType::QString)
    Value = Saved.toString().toDouble(&Ok);  // '.' as decimal separator, whatever the locale
  if (!Ok || !std::isfinite(Value)) return std::nullopt;
  return Value;
}

std::optional<bool> TWindowSettings::BoolOf(const QVariant& Saved) {
  if (Saved.typeId() == QMetaType::Bool) return Saved.toBool();
  if (Saved.typeId() != QMetaType::QString) return std::nullopt;
  // The match is exact: "True" or "1" gives no value.
  if (Saved.toString() == "true") return true;
  if (Saved.toString() == "false") return false;
  return std::nullopt;
}

std::optional<QString> TWindowSettings::TextOf(const QVariant& Saved) {
  if (Saved.typeId() != QMetaType::QString) return std::nullopt;
  return Saved.toString();
}

void TWindowSettings::Keep(const QString& Key, std::function<QVariant()> Get, TTake Take,
                           std::function<void()> Reset, const QString& DefaultText) {
  // Keys are not checked for duplicates: of two entries under one key, Save leaves the later one's
  // value in the store.
  FKept.push_back({Key, std::move(Get), std::move(Take), std::move(Reset), DefaultText});
}

template <typename TSpin, typename TRead>
void TWindowSettings::KeepNumber(const QString& Key, TSpin* Spin, TRead Read, const char* NotOfKind,
                                 const QString& DefaultText) {
  // Read now and copied into the reset closure; the limits, in contrast, are asked of the spin box
  // when a value is taken.
  const auto Default = Spin->value();
  Keep(
      Key, [Spin] { return QVariant(Spin->value()); },
      [Spin, Read, NotOfKind](const QVariant& Saved) -> QString {
        const auto Value = Read(Saved);
        if (!Value) return NotOfKind;
        // setValue would clamp without a word: with a range of 1 to 10 a saved 50 would become 10
        // and nothing would be logged.
        if (*Value < Spin->minimum() || *Value > Spin->maximum())
          return RangeText(Spin->minimum(), Spin->maximum());
        Spin->setValue(*Value);
        return {};
      },
      [Spin, Default] { Spin->setValue(Default); }, DefaultText);
}

// The first matching cast decides. A null Control, or a button that is not checkable, matches none
// and ends in the exception.
void TWindowSettings::Keep(const QString& Key, QWidget* Control) {
  // Each kind of control: how its value is read, taken from a saved value and given back.
  if (auto* Spin = qobject_cast<QSpinBox*>(Control))
    return KeepNumber(Key, Spin, IntOf, "not a whole number", QString::number(Spin->value()));
  if (auto* Spin = qobject_cast<QDoubleSpinBox*>(Control))
    return KeepNumber(Key, Spin, DoubleOf, "not a number", QString::number(Spin->value(), 'g', 10));
  // The choice is saved by its text, so items that change places do not shift it; the default is
  // held as an index, which is -1 for an empty box.
  if (auto* Choice = qobject_cast<QComboBox*>(Control)) {
    const int Default = Choice->currentIndex();
    return Keep(
        Key, [Choice] { return QVariant(Choice->currentText()); },
        [Choice](const QVariant& Saved) -> QString {
          const std::optional<QString> Text = TextOf(Saved);
          const int Index =
              Text ? Choice->findText(*Text, Qt::MatchExactly | Qt::MatchCaseSensitive) : -1;
          if (Index < 0) return "not one of its choices";
          Choice->setCurrentIndex(Index);
          return {};
        },
        [Choice, Default] { Choice->setCurrentIndex(Default); },
        "\"" + Choice->itemText(Default) + "\"");
  }
  if (auto* Button = qobject_cast<QAbstractButton*>(Control); Button && Button->isCheckable()) {
    const bool Default = Button->isChecked();
    return Keep(
        Key, [Button] { return QVariant(Button->isChecked()); },
        [Button](const QVariant& Saved) -> QString {
          const std::optional<bool> Value = BoolOf(Saved);
          if (!Value) return "neither true nor false";
          Button->setChecked(*Value);
          return {};
        },
        [Button, Default] { Button->setChecked(Default); }, Default ? "true" : "false");
  }
  if (auto* Edit = qobject_cast<QLineEdit*>(Control)) {
    const QString Default = Edit->text();
    return Keep(
        Key, [Edit] { return QVariant(Edit->text()); },
        [Edit](const QVariant& Saved) -> QString {
          std::optional<QString> Text = TextOf(Saved);
          if (!Text) return "not a text";
          // setText would cut a longer text to maxLength, so it is refused before that.
          if (Text->size() > Edit->maxLength()) return "longer than the field takes";
          int Position = 0;
          // setText does not hold a text back for its validator, so the rule is asked here.
          // validate may alter the text it is given, which is why Text is a changeable copy.
          if (const QValidator* Rule = Edit->validator();
              Rule && Rule->validate(*Text, Position) != QValidator::Acceptable)
            return "not a text the field takes";
          Edit->setText(*Text);
          return {};
        },
        [Edit, Default] { Edit->setText(Default); }, "\"" + Default + "\"");
  }
  throw std::logic_error("TWindowSettings::Keep: " + Key.toStdString() +
                         " is no control whose value can be kept");
}

void TWindowSettings::KeepChildren(const QString& Prefix, QWidget* Group) {
  // The search goes down through all levels below Group, but Group itself is not in it.
  for (QWidget* Control : Group->findChildren<QWidget*>()) {
    // Must admit no kind that Keep cannot handle, as Keep would throw on it.
    const bool Kind = qobject_cast<QSpinBox*>(Control) || qobject_cast<QDoubleSpinBox*>(Control) ||
                      qobject_cast<QComboBox*>(Control) || qobject_cast<QLineEdit*>(Control) ||
                      (qobject_cast<QAbstractButton*>(Control) &&
                       static_cast<QAbstractButton*>(Control)->isCheckable());
    // Unnamed controls (a list's cell editors) and Qt's own parts of a control (a spin box's
    // line edit, "qt_spinbox_lineedit") are not the user's settings.
    const QString Name = Control->objectName();
    if (Kind && !Name.isEmpty() && !Name.startsWith("qt_") &&
        !qobject_cast<QAbstractSpinBox*>(Control->parentWidget()) &&
        !qobject_cast<QComboBox*>(Control->parentWidget()))
      Keep(Prefix + "/" + Control->objectName(), Control);
  }
}

QStringList TWindowSettings::Load(QSettings& Store) const {
  QStringList Lines;
  const auto Say = [&Lines](const QString& Line) {
    Lines << Line;
    GlobalLog(Line.toStdString(), etWarning);
  };
  if (Store.status() != QSettings::NoError)
    Say(QString("Settings: %1 cannot be read in whole; what it does not hold stays at its "
                "default")
            .arg(Store.fileName()));
  for (const TKept& K : FKept) {
    // A key that is not in the store leaves the control as it stands; it is not reset.
    if (!Store.contains(K.Key)) continue;
    const QVariant Saved = Store.value(K.Key);
    if (const QString Why = K.Take(Saved); !Why.isEmpty()) {
      // Take changed nothing, but the control may hold something other than its default by now, so
      // it is reset explicitly.
      K.Reset();
      Say(QString("Settings: the saved %1 (%2) is %3; its default %4 is used")
              .arg(K.Key, SavedValueText(Saved), Why, K.DefaultText));
    }
  }
  return Lines;
}

bool TWindowSettings::Save(QSettings& Store) const {
  for (const TKept& K : FKept) Store.setValue(K.Key, K.Get());
  // setValue may only buffer; a failed write shows in status after the sync.
  Store.sync();
  if (Store.status() == QSettings::NoError) return true;
  GlobalLog(QString("Settings: %1 cannot be written; the settings of this session are not kept")
                .arg(Store.fileName())
                .toStdString(),
            etError);
  return false;
}

QVariantMap TWindowSettings::Values() const {
  QVariantMap Out;
  for (const TKept& K : FKept) Out.insert(K.Key, K.Get());
  return Out;
}

// Changes the controls only; the store keeps the old values until the next Save.
void TWindowSettings::RestoreDefaults() const {
  for (const TKept& K : FKept) K.Reset();
}

}  // namespace orvo
