#pragma once
// PreviewHelperModi: the previewer's design variant, as the report builder
// uses it for "редактирование отчета...". Same calls as PreviewHelper
// (fform, ccodepage, AddReport, ctitle, RunReport), but RunReport opens the
// report designer on each queued definition and, when the designer has
// closed, previews the definition as it now stands (edits saved back show)
// with the design-mode extension (ExtensionHandlerModi). Files chosen in the
// preview are written by the output step afterwards; then the run lets go of
// its listener and of _gopreview. It hides no window.
//
// Its settings are properties read by name (the extension and the dialogs
// reach them through _gopreview); those not declared here are dynamic
// properties set in the constructor.

#include "report/common/run_texts.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QHash>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <vector>

namespace report {
class PreviewWindow;
class ReportRun;
}  // namespace report

namespace reports {

class ExtensionHandlerModi;

class PreviewHelperModi : public QObject, public LoadedLanguage {
    Q_OBJECT
    Q_PROPERTY(QObject* fform MEMBER fform)
    Q_PROPERTY(QString ccodepage MEMBER ccodepage)
    Q_PROPERTY(QString ctitle MEMBER ctitle)
    Q_PROPERTY(QString cerrors MEMBER cerrors)
    Q_PROPERTY(QString cdestfile MEMBER cdestfile)
    Q_PROPERTY(bool lsaved MEMBER lsaved)
    Q_PROPERTY(bool lprinted MEMBER lprinted)
    Q_PROPERTY(bool lemailed MEMBER lemailed)
    Q_PROPERTY(bool lsilent MEMBER lsilent)
    Q_PROPERTY(bool lextended MEMBER lextended)
    Q_PROPERTY(QObject* olistener READ olistener_object WRITE set_olistener)
    Q_PROPERTY(int nthermtype READ nthermtype WRITE set_nthermtype)
    Q_PROPERTY(QString clanguage READ clanguage WRITE set_clanguage)
    Q_PROPERTY(QVariantMap _olang READ olang)
    Q_PROPERTY(QStringList _alanguages MEMBER _alanguages)
    Q_PROPERTY(QStringList _alanglocal MEMBER _alanglocal)
    Q_PROPERTY(int _langindex MEMBER _langindex)
public:
    explicit PreviewHelperModi(QObject* parent = nullptr);
    ~PreviewHelperModi() override;

    QObject* fform = nullptr;  // the audit-file main window
    QString ccodepage = QStringLiteral("CP1251");
    QString ctitle;
    QString cerrors;  // every error text of the run, CR LF between them
    QString cdestfile;  // a file to write after the preview
    bool lsaved = false, lprinted = false, lemailed = false;
    bool lsilent = false;
    bool lextended = true;

    QObject* olistener_object() const { return listener_; }
    void set_olistener(QObject* l) { listener_ = l; }
    int nthermtype() const { return thermtype_; }
    // 1: the engine's progress class; any other: the previewer's own.
    void set_nthermtype(int type);
    QString clanguage() const { return language_; }
    // "" means ENGLISH, ESPANIOL SPANISH; the language loaded already changes nothing.
    void set_clanguage(const QString& language);
    // Loads the row of the previewer's language table whose language and
    // local name contain the name (the first row when none does).
    Q_INVOKABLE void SetLanguage(const QString& language);

    // A text of the loaded language row; "" and a message for a key it lacks
    // ("** ERROR **" for ERROR without a message).
    Q_INVOKABLE QString GetLoc(const QString& key);
    // Reads the previewer's settings table into the properties of the same
    // names that the run object has (run state and links excepted).
    Q_INVOKABLE void UpdateSettings();
    // Adds the text to cerrors and, unless silent, shows it in a stop box.
    Q_INVOKABLE void SetError(const QString& message, const QString& title = {});

    Q_INVOKABLE void AddReport(const QString& report, const QString& clauses = {}, const QString& alias = {},
                               const QString& job_name = {});
    // The design run: the designer on each queued definition, then its
    // preview; returns when all is closed, written and released.
    Q_INVOKABLE bool RunReport(QObject* caller = nullptr);
    Q_INVOKABLE void CallReport();
    // Writes cdestfile (by its extension) from the edited first definition,
    // prints when asked, mails when asked, then releases the run.
    Q_INVOKABLE void DoOutput();
    Q_INVOKABLE void SendReportToEmail();
    Q_INVOKABLE void ReportReleased(QObject* extension = nullptr);
    Q_INVOKABLE void ClearCache();
    Q_INVOKABLE void CloseSheets();
    Q_INVOKABLE void Destroy();
    Q_INVOKABLE bool SetPrinter(const QString& name);
    Q_INVOKABLE void RestorePrinter();
    Q_INVOKABLE QString DoEncrypt(const QString& text) const;
    Q_INVOKABLE QString DoDecrypt(const QString& text) const;

    // The definition file of a queued report name (".frx" added when it has no extension).
    static QString definition_file(const QString& report);

    // How the preview window is run; tests replace it so nothing blocks
    // (the default runs it modal through the prompts).
    using PreviewRunner = std::function<void(report::PreviewWindow& window, report::ReportRun& run)>;
    static void set_preview_runner(PreviewRunner runner);  // empty: the default

    // A setting by name (declared or dynamic property).
    QVariant setting(const char* name) const { return property(name); }

private:
    struct Queued {
        QString report, clauses, alias, job_name;
    };
    // Previews one definition over the alias selected now.
    void preview(const QString& file, const Queued& q);
    // Writes cdestfile in format fmt from the first queued definition; false when not written.
    bool write_file(const QString& fmt);
    void print_copies();

    std::vector<Queued> queue_;
    QPointer<QObject> listener_;
    std::unique_ptr<QObject> own_listener_;
    std::unique_ptr<ExtensionHandlerModi> extension_;
    int thermtype_ = 2;
    QString language_ = QStringLiteral("ENGLISH");
    QPointer<QObject> caller_;
    bool released_ = false;
};

}  // namespace reports
