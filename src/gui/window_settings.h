// The window's settings kept from one start of the program to the next: the values of the
// controls and of the window's own state it registers, read back from the application's QSettings
// when the window is made and written there as it closes. A saved value the control cannot take
// (out of its range, of another type, not one of its items) leaves it at its default, and the
// event log says so. "Restore defaults" gives every one its default back: a control's default is
// its value when it was registered, before anything saved was read.
#pragma once

#include <QString>
#include <QVariant>
#include <functional>
#include <optional>
#include <vector>

class QSettings;
class QWidget;

namespace orvo {

class TWindowSettings {
 public:
  // Takes a saved value: an empty text when taken, else why not (and nothing is changed).
  using TTake = std::function<QString(const QVariant& Saved)>;

  // A control kept under Key: a QSpinBox or QDoubleSpinBox (a number in its range), a QComboBox
  // (the text of one of its items), a checkable button (true or false) or a QLineEdit (a text
  // its validator accepts). Anything else is a programming error (std::logic_error).
  void Keep(const QString& Key, QWidget* Control);
  // Every named control of those kinds inside Group, each under Prefix + "/" + its object name.
  void KeepChildren(const QString& Prefix, QWidget* Group);
  // A value of the window's own: Get gives it for saving, Take sets it from a saved value,
  // Reset gives it its default, described by DefaultText in the event log.
  void Keep(const QString& Key, std::function<QVariant()> Get, TTake Take,
            std::function<void()> Reset, const QString& DefaultText);

  // Reads every kept value that Store holds. Each that cannot be taken is reset to its default,
  // with a line in the event log; the lines' texts are returned too.
  QStringList Load(QSettings& Store) const;
  // Writes every kept value into Store; false (said in the event log) when it cannot be written.
  bool Save(QSettings& Store) const;
  void RestoreDefaults() const;
  // Every kept value by its key, as Save writes them.
  QVariantMap Values() const;

  // The strict readings of a saved value: no value when it is not of that kind. A number saved
  // as a text reads as the number ("7"); "true" and "false" are the only booleans.
  static std::optional<int> IntOf(const QVariant& Saved);
  static std::optional<double> DoubleOf(const QVariant& Saved);  // finite only
  static std::optional<bool> BoolOf(const QVariant& Saved);
  static std::optional<QString> TextOf(const QVariant& Saved);

 private:
  // A spin box's number: Read gives it from a saved value, NotOfKind says why when it cannot.
  template <typename TSpin, typename TRead>
  void KeepNumber(const QString& Key, TSpin* Spin, TRead Read, const char* NotOfKind,
                  const QString& DefaultText);

  struct TKept {
    QString Key;
    std::function<QVariant()> Get;
    TTake Take;
    std::function<void()> Reset;
    QString DefaultText;
  };
  std::vector<TKept> FKept;
};

}  // namespace orvo
