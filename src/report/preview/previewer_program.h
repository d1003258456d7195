#pragma once
// The previewer started as a program of its own: the entry with its one
// argument. The program's report windows never take this road (they make
// PreviewHelper themselves); it serves a caller that installs the previewer
// into the report engine, takes it out again, or asks it for a preview.
//
//   no argument, or a text naming a folder  set-up: the folder is kept on the
//                                           frame (PellixpreviewerPath); the
//                                           engine's applications and report
//                                           behaviour are noted on the frame
//                                           (PellixpreviewerOrig*), the install
//                                           form registers the listeners and
//                                           publishes oPellixPreviewer
//   "RELEASE" in any case                   removal: what the set-up did undone
//   any other text                          set-up without a folder
//   anything that is not a text             a new active helper _gopreview in
//                                           simplified mode (the old one released)

#include "core/value.h"

#include <QObject>
#include <QString>
#include <QVariant>

namespace reports {

class PreviewHelper;

// The previewer's output types (also the public variables _pellixpdf to _pellixhtml).
enum class PellixOutput {
    printer = 0,
    preview = 1,
    pdf = 10,
    pdf_as_image = 11,
    rtf = 12,
    xls = 13,
    html = 14,
    html2 = 15
};

// Returns the helper made in the preview-application case, else null.
PreviewHelper* pellix_previewer(const core::Value& argument = core::Value::null());

// The configuration object on the frame (null when none is published).
QObject* previewer_config();
// The previewer program's file name as the engine knows it.
QString previewer_program_file();

// The install form's start-up: registers the preview listener (type 1) and
// the writers' listeners, publishes the configuration object, makes the
// program the engine's preview application at behaviour 90. Without a
// printer: the no-printer error and behaviour 80, nothing published. No form
// stays: the result is always false.
bool PellixInitForm(const QString& program, const QString& folder);

// The configuration object's class: every member of the data model, the
// unset ones null. cLanguage reads null; assigning a name loads that
// language's texts into the object (pr_setlanguage).
class opp : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariant cLanguage READ cLanguage WRITE set_cLanguage)
public:
    explicit opp(QObject* parent = nullptr);
    QVariant cLanguage() const { return {}; }
    void set_cLanguage(const QVariant& language);
    Q_INVOKABLE void Destroy();
};

// Switches data sessions for the output routine.
class SH : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    Q_INVOKABLE void Execute(int session);
};

// Loads the language (null or "" means ENGLISH, ESPANIOL is SPANISH) from
// the previewer's text table into the configuration object: its code page,
// status texts, _olang (the row) and _clangloaded.
void pr_setlanguage(const QString& language);
// The key's text in the loaded language; "" and a message when there is none.
QString pr_getloc(const QString& key);
// Removes the previewer from the engine's procedure files.
void clearsetproc();
// Releases the listener and picture class libraries.
void clearsetclasslib();

}  // namespace reports
