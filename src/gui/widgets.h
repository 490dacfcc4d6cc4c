#pragma once
// What every part of the window shares: the text conversion between the core (UTF-8) and Qt,
// and the small builders of named controls (object names are the controls' names, which the
// settings bindings and the hooks look controls up by).

#include <QCoreApplication>
#include <QString>
#include <string>
#include <string_view>

#include "shell/messages.h"

class QGroupBox;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QWidget;

// The window's own captions: Ui::tr("...") with the Russian text, as the window has always shown
// it; with English chosen the translator installed at start gives its English
// (translations/ambrel_en.ts, made into a .qm by the build). What the core says goes through its
// own table (shell/messages.h).
struct Ui {
  Q_DECLARE_TR_FUNCTIONS(Ui)
};

// The window's captions in `language` from now on, for windows built after it: English installs
// the translator of share/ambrel/translations beside the program (bin/../share as installed, and
// so in the build), Russian removes it. False when
// English is asked and its file is missing or unreadable (the captions stay Russian); `file` is
// then the file looked for.
bool SetWindowLanguage(ambrel::Language language, QString* file = nullptr);

inline QString ToQString(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}
inline std::string ToStdString(const QString& text) { return text.toUtf8().toStdString(); }

// The widget with its object name and, when given, its tool tip.
template <class W>
W* Named(W* widget, const char* name, const QString& hint = {}) {
  widget->setObjectName(name);
  if (!hint.isEmpty()) widget->setToolTip(hint);
  return widget;
}

QPushButton* Button(const char* name, const QString& caption, QWidget* parent, const QString& hint = {});
// The "?" button beside a path field.
QPushButton* PickButton(const char* name, QWidget* parent);
// A memo whose long lines wrap (a vertical scroll bar only).
QPlainTextEdit* Memo(const char* name, QWidget* parent, bool readOnly);
// On a page that scrolls, the wheel scrolls the page: a spin box or a combo box under the pointer
// takes the wheel only once it has the focus (a click), so that scrolling past it never changes
// a setting unseen.
void WheelScrollsPage(QWidget& page);
// A spin box; the settings table's bounds are applied when it is bound.
QSpinBox* Spin(const char* name, QWidget* parent, const QString& hint = {});
// A group with a line edit and, when `buttonName` is given, a "?" button beside it.
QGroupBox* FieldGroup(const QString& caption, const char* editName, const char* buttonName, QWidget* parent,
                      QWidget* extra = nullptr);
