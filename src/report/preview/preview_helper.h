#pragma once
// PreviewHelper: every setting of report preview and output, the report
// queue and the run. One is active at a time, published as the global
// _gopreview; the previewer's procedures, extension, toolbar and dialogs
// reach it only through that global, by member name (the settings are
// properties, the operations invokable methods).
//
// Life of one helper:
//   made     - settings table and language read; published as _gopreview
//   queued   - AddReport one or more times; fform, ccodepage, ctitle set
//   preview  - RunReport: top-level windows hidden, frame maximised, the
//              preview window shown modal over the queued runs' pages
//   output   - DoOutput writes cdestfile by its extension, prints or mails
//   released - ReportReleased/Destroy: windows shown again, plan2 closed,
//              _gopreview released. Destroy may run again; it repeats nothing
//              harmful.
// The files split the roles: preview_helper.cpp settings and texts,
// preview_run.cpp the queue and run, preview_output.cpp the output step.

#include "core/version.h"
#include "report/common/previewer_tables.h"
#include "report/common/run_texts.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace report {
class Listener;
class PageSource;
class PreviewExtension;
class ReportQueue;
}  // namespace report

namespace reports {

class PreviewHelper : public QObject, public RunStatusTexts, public LoadedLanguage {
    Q_OBJECT
    // Link to the audit-file main window.
    Q_PROPERTY(QObject* fform MEMBER fform)
    // Report run.
    Q_PROPERTY(QString cdestfile READ cdestfile WRITE set_cdestfile)
    Q_PROPERTY(int ncopies MEMBER ncopies)
    Q_PROPERTY(QString cprintername MEMBER cprintername)
    Q_PROPERTY(QString _coriginalprinter MEMBER _coriginalprinter)
    Q_PROPERTY(bool ldirectprint MEMBER ldirectprint)
    Q_PROPERTY(bool luselistener MEMBER luselistener)
    Q_PROPERTY(QObject* olistener READ olistener_object WRITE set_olistener)
    Q_PROPERTY(QString cdefaultlistener MEMBER cdefaultlistener)
    Q_PROPERTY(int nzoomlevel MEMBER nzoomlevel)
    Q_PROPERTY(int ncanvascount MEMBER ncanvascount)
    Q_PROPERTY(bool lquietmode MEMBER lquietmode)
    Q_PROPERTY(bool lexpandfields MEMBER lexpandfields)
    Q_PROPERTY(bool lextended MEMBER lextended)
    Q_PROPERTY(int npagetotal MEMBER npagetotal)
    Q_PROPERTY(QString coutputpath MEMBER coutputpath)
    Q_PROPERTY(QString csavedefname MEMBER csavedefname)
    Q_PROPERTY(QString cexceldefaultextension MEMBER cexceldefaultextension)
    // Preview window and toolbar.
    Q_PROPERTY(QString ctitle MEMBER ctitle)
    Q_PROPERTY(QString ctoolbartitle MEMBER ctoolbartitle)
    Q_PROPERTY(int nshowtoolbar MEMBER nshowtoolbar)
    Q_PROPERTY(int nbuttonsize MEMBER nbuttonsize)
    Q_PROPERTY(int ndocktype MEMBER ndocktype)
    Q_PROPERTY(int nwindowstate MEMBER nwindowstate)
    Q_PROPERTY(QString cformicon MEMBER cformicon)
    Q_PROPERTY(int nmaxminiaturedisplay MEMBER nmaxminiaturedisplay)
    Q_PROPERTY(int nsearchpages MEMBER nsearchpages)
    Q_PROPERTY(int nprinterproptype MEMBER nprinterproptype)
    Q_PROPERTY(bool lprintvisible MEMBER lprintvisible)
    Q_PROPERTY(bool lshowcopies MEMBER lshowcopies)
    Q_PROPERTY(bool lshowminiatures MEMBER lshowminiatures)
    Q_PROPERTY(bool lshowclose MEMBER lshowclose)
    Q_PROPERTY(bool lshowpagecount MEMBER lshowpagecount)
    Q_PROPERTY(bool lprinterpref MEMBER lprinterpref)
    Q_PROPERTY(bool lshowsetup MEMBER lshowsetup)
    Q_PROPERTY(bool lshowprinters MEMBER lshowprinters)
    Q_PROPERTY(bool lshowsearch MEMBER lshowsearch)
    Q_PROPERTY(bool lsendtoemail MEMBER lsendtoemail)
    Q_PROPERTY(QString cimgprint MEMBER cimgprint)
    Q_PROPERTY(QString cimgprintpref MEMBER cimgprintpref)
    Q_PROPERTY(QString cimgsave MEMBER cimgsave)
    Q_PROPERTY(QString cimgclose MEMBER cimgclose)
    Q_PROPERTY(QString cimgclose2 MEMBER cimgclose2)
    Q_PROPERTY(QString cimgemail MEMBER cimgemail)
    Q_PROPERTY(QString cimgminiatures MEMBER cimgminiatures)
    Q_PROPERTY(QString cimgsearch MEMBER cimgsearch)
    Q_PROPERTY(QString cimgsearchagain MEMBER cimgsearchagain)
    Q_PROPERTY(QString cimgsearchback MEMBER cimgsearchback)
    Q_PROPERTY(QString cimgprintBig MEMBER cimgprintBig)
    Q_PROPERTY(QString cimgprintprefBig MEMBER cimgprintprefBig)
    Q_PROPERTY(QString cimgsaveBig MEMBER cimgsaveBig)
    Q_PROPERTY(QString cimgcloseBig MEMBER cimgcloseBig)
    Q_PROPERTY(QString cimgclose2Big MEMBER cimgclose2Big)
    Q_PROPERTY(QString cimgemailBig MEMBER cimgemailBig)
    Q_PROPERTY(QString cimgminiaturesBig MEMBER cimgminiaturesBig)
    Q_PROPERTY(QString cimgsearchBig MEMBER cimgsearchBig)
    Q_PROPERTY(QString cimgsearchagainBig MEMBER cimgsearchagainBig)
    Q_PROPERTY(QString cimgsearchbackBig MEMBER cimgsearchbackBig)
    // Save formats.
    Q_PROPERTY(bool lsavetofile MEMBER lsavetofile)
    Q_PROPERTY(bool lsaveasimage MEMBER lsaveasimage)
    Q_PROPERTY(bool lsaveashtml MEMBER lsaveashtml)
    Q_PROPERTY(bool lsaveasrtf MEMBER lsaveasrtf)
    Q_PROPERTY(bool lsaveasxls MEMBER lsaveasxls)
    Q_PROPERTY(bool lsaveaspdf MEMBER lsaveaspdf)
    Q_PROPERTY(bool lsaveastxt MEMBER lsaveastxt)
    Q_PROPERTY(bool lsaveasmht MEMBER lsaveasmht)
    // Results.
    Q_PROPERTY(bool lprinted READ lprinted WRITE set_lprinted)
    Q_PROPERTY(bool lsaved READ lsaved WRITE set_lsaved)
    Q_PROPERTY(bool lemailed READ lemailed WRITE set_lemailed)
    Q_PROPERTY(QString cerrors MEMBER cerrors)
    Q_PROPERTY(double nversion MEMBER nversion)
    Q_PROPERTY(QString cversion MEMBER cversion)
    // Language and texts.
    Q_PROPERTY(QString clanguage READ clanguage WRITE set_clanguage)
    Q_PROPERTY(QString ccodepage MEMBER ccodepage)
    Q_PROPERTY(QVariantMap _olang READ olang)
    Q_PROPERTY(QStringList _alanguages MEMBER _alanguages)
    Q_PROPERTY(QStringList _alanglocal MEMBER _alanglocal)
    Q_PROPERTY(int _langindex MEMBER _langindex)
    Q_PROPERTY(QString _initstatustext MEMBER _initstatustext)
    Q_PROPERTY(QString _prepassstatustext MEMBER _prepassstatustext)
    Q_PROPERTY(QString _runstatustext MEMBER _runstatustext)
    Q_PROPERTY(QString _secondstext MEMBER _secondstext)
    Q_PROPERTY(QString _cancelinstrtext MEMBER _cancelinstrtext)
    Q_PROPERTY(QString _cancelquerytext MEMBER _cancelquerytext)
    Q_PROPERTY(QString _reportincompletetext MEMBER _reportincompletetext)
    Q_PROPERTY(QString _attentiontext MEMBER _attentiontext)
    // Progress and errors.
    Q_PROPERTY(int nthermtype READ nthermtype WRITE set_nthermtype)
    Q_PROPERTY(QString _cthermclass MEMBER _cthermclass)
    Q_PROPERTY(bool lsilent MEMBER lsilent)
    // E-mail.
    Q_PROPERTY(int nemailmode MEMBER nemailmode)
    Q_PROPERTY(QString cemailtype MEMBER cemailtype)
    Q_PROPERTY(QString cemailprg MEMBER cemailprg)
    Q_PROPERTY(bool lemailauto MEMBER lemailauto)
    Q_PROPERTY(bool lautosendmail MEMBER lautosendmail)
    Q_PROPERTY(QString csmtpserver MEMBER csmtpserver)
    Q_PROPERTY(int nsmtpport MEMBER nsmtpport)
    Q_PROPERTY(bool lsmtpusessl MEMBER lsmtpusessl)
    Q_PROPERTY(bool lsmtprequiretls MEMBER lsmtprequiretls)
    Q_PROPERTY(QString csmtpusername MEMBER csmtpusername)
    Q_PROPERTY(QString csmtppassword MEMBER csmtppassword)
    Q_PROPERTY(QString cemailto MEMBER cemailto)
    Q_PROPERTY(QString cemailsubject MEMBER cemailsubject)
    Q_PROPERTY(QString cemailbody MEMBER cemailbody)
    Q_PROPERTY(QString cemailfrom MEMBER cemailfrom)
    Q_PROPERTY(QString cemailcc MEMBER cemailcc)
    Q_PROPERTY(QString cemailbcc MEMBER cemailbcc)
    Q_PROPERTY(QString cemailreplyto MEMBER cemailreplyto)
    Q_PROPERTY(QString cattachments MEMBER cattachments)
    Q_PROPERTY(bool lreadreceipt MEMBER lreadreceipt)
    Q_PROPERTY(bool lpriority MEMBER lpriority)
    Q_PROPERTY(QString cemailbodyfile MEMBER cemailbodyfile)
    // Cipher. The procedure names are kept but never run (built-in cipher only).
    Q_PROPERTY(QString cencryptprocedure MEMBER cencryptprocedure)
    Q_PROPERTY(QString cdecryptprocedure MEMBER cdecryptprocedure)
    Q_PROPERTY(QString ccryptkey MEMBER ccryptkey)
    // PDF output; the passwords are held enciphered, like csmtppassword.
    Q_PROPERTY(bool lpdfasimage MEMBER lpdfasimage)
    Q_PROPERTY(bool lpdfembedfonts MEMBER lpdfembedfonts)
    Q_PROPERTY(bool lpdfcanprint MEMBER lpdfcanprint)
    Q_PROPERTY(bool lpdfcanedit MEMBER lpdfcanedit)
    Q_PROPERTY(bool lpdfcancopy MEMBER lpdfcancopy)
    Q_PROPERTY(bool lpdfcanaddnotes MEMBER lpdfcanaddnotes)
    Q_PROPERTY(bool lpdfencryptdocument MEMBER lpdfencryptdocument)
    Q_PROPERTY(QString cpdfmasterpassword MEMBER cpdfmasterpassword)
    Q_PROPERTY(QString cpdfuserpassword MEMBER cpdfuserpassword)
    Q_PROPERTY(int npdfpagemode MEMBER npdfpagemode)
    Q_PROPERTY(bool lpdfshowerrors MEMBER lpdfshowerrors)
    Q_PROPERTY(QString cpdfsymbolfontslist MEMBER cpdfsymbolfontslist)
    Q_PROPERTY(QString cpdfauthor MEMBER cpdfauthor)
    Q_PROPERTY(QString cpdftitle MEMBER cpdftitle)
    Q_PROPERTY(QString cpdfsubject MEMBER cpdfsubject)
    Q_PROPERTY(QString cpdfkeywords MEMBER cpdfkeywords)
    Q_PROPERTY(QString cpdfcreator MEMBER cpdfcreator)
    Q_PROPERTY(QString cpdfdefaultfont MEMBER cpdfdefaultfont)
    Q_PROPERTY(bool lpdfreplacefonts MEMBER lpdfreplacefonts)
    Q_PROPERTY(bool lopenviewer MEMBER lopenviewer)
    // Spreadsheet output.
    Q_PROPERTY(bool lexcelconverttoxls MEMBER lexcelconverttoxls)
    Q_PROPERTY(bool lexcelrepeatheaders MEMBER lexcelrepeatheaders)
    Q_PROPERTY(bool lexcelrepeatfooters MEMBER lexcelrepeatfooters)
    Q_PROPERTY(bool lexcelhidepageno MEMBER lexcelhidepageno)
    Q_PROPERTY(bool lexcelalignleft MEMBER lexcelalignleft)
    Q_PROPERTY(int nexcelsaveformat MEMBER nexcelsaveformat)
    // Run state.
    Q_PROPERTY(QStringList _oreports READ queued_reports)
    Q_PROPERTY(QStringList _oclauses READ queued_clauses)
    Q_PROPERTY(QStringList _oaliases READ queued_aliases)
    Q_PROPERTY(QStringList _onames READ queued_names)
    Q_PROPERTY(int _nindex MEMBER _nindex)
    Q_PROPERTY(QObject* _oexhandler MEMBER _oexhandler)
    Q_PROPERTY(QObject* _ocaller MEMBER _ocaller)
    Q_PROPERTY(QObject* _oparentform MEMBER _oparentform)
    Q_PROPERTY(QObject* _oproofsheet MEMBER _oproofsheet)
    Q_PROPERTY(QObject* _osettingssheet MEMBER _osettingssheet)
    Q_PROPERTY(QObject* _oemailsheet MEMBER _oemailsheet)
    Q_PROPERTY(bool _lsendtoprinter MEMBER _lsendtoprinter)
    Q_PROPERTY(bool _lisdotmatrix MEMBER _lisdotmatrix)
    Q_PROPERTY(bool _lnowait MEMBER _lnowait)
    Q_PROPERTY(bool _lsendingemail MEMBER _lsendingemail)
    Q_PROPERTY(bool _lalreadyopened MEMBER _lalreadyopened)
    Q_PROPERTY(QString _cdefaultfolder MEMBER _cdefaultfolder)
    Q_PROPERTY(QString _settingsfile MEMBER _settingsfile)
    Q_PROPERTY(QString _cfrxname MEMBER _cfrxname)
    Q_PROPERTY(int _clausenrangefrom MEMBER _clausenrangefrom)
    Q_PROPERTY(int _clausenrangeto MEMBER _clausenrangeto)
    Q_PROPERTY(bool _clauselsummary MEMBER _clauselsummary)
    Q_PROPERTY(QString _clausecheading MEMBER _clausecheading)
    Q_PROPERTY(QString _ctexttofind MEMBER _ctexttofind)
    Q_PROPERTY(bool _lcansearch MEMBER _lcansearch)
    Q_PROPERTY(bool _lshowsearchagain MEMBER _lshowsearchagain)
    Q_PROPERTY(QString _coutsql MEMBER _coutsql)
    Q_PROPERTY(QString _cattachment MEMBER _cattachment)
    Q_PROPERTY(bool _lcanprint READ can_print)

public:
    // Init: settings and language read; unless local, published as _gopreview.
    explicit PreviewHelper(QObject* parent = nullptr, bool local = false);
    ~PreviewHelper() override;

    QObject* fform = nullptr;

    QString cdestfile() const { return cdestfile_; }
    void set_cdestfile(const QString& v);
    int ncopies = 1;
    QString cprintername, _coriginalprinter;
    bool ldirectprint = false, luselistener = true;
    QString cdefaultlistener = QStringLiteral("CtrlListener");
    int nzoomlevel = 5, ncanvascount = 1;
    bool lquietmode = false, lexpandfields = false, lextended = true;
    int npagetotal = 0;
    QString coutputpath, csavedefname, cexceldefaultextension;

    QString ctitle, ctoolbartitle;
    int nshowtoolbar = 2, nbuttonsize = 1, ndocktype = 4, nwindowstate = 0;
    QString cformicon = QStringLiteral("wwrite.ico");
    int nmaxminiaturedisplay = 64, nsearchpages = -1, nprinterproptype = 1;
    bool lprintvisible = true, lshowcopies = true, lshowminiatures = true, lshowclose = true, lshowpagecount = true,
         lprinterpref = true, lshowsetup = true, lshowprinters = true, lshowsearch = true, lsendtoemail = false;
    QString cimgprint, cimgprintpref, cimgsave, cimgclose, cimgclose2, cimgemail, cimgminiatures, cimgsearch,
        cimgsearchagain, cimgsearchback;
    QString cimgprintBig, cimgprintprefBig, cimgsaveBig, cimgcloseBig, cimgclose2Big, cimgemailBig, cimgminiaturesBig,
        cimgsearchBig, cimgsearchagainBig, cimgsearchbackBig;

    bool lsavetofile = true, lsaveasimage = true, lsaveashtml = true, lsaveasrtf = true, lsaveasxls = true,
         lsaveaspdf = true, lsaveastxt = true, lsaveasmht = true;

    bool lprinted() const { return lprinted_; }
    void set_lprinted(bool v);
    bool lsaved() const { return lsaved_; }
    void set_lsaved(bool v);
    bool lemailed() const { return lemailed_; }
    void set_lemailed(bool v);
    QString cerrors;
    // This program's own version (error boxes show cversion in their title).
    double nversion = core::program_version().section(u'.', 0, 1).toDouble();
    QString cversion = core::program_name_and_version();

    QString clanguage() const { return clanguage_; }
    void set_clanguage(const QString& v);
    QString ccodepage = QStringLiteral("1252");

    int nthermtype() const { return nthermtype_; }
    void set_nthermtype(int v);
    QString _cthermclass = QStringLiteral("PELLIXTHERM");
    bool lsilent = false;

    int nemailmode = 1;
    QString cemailtype = QStringLiteral("PDF"), cemailprg;
    bool lemailauto = true, lautosendmail = false;
    QString csmtpserver;
    int nsmtpport = 25;
    bool lsmtpusessl = false;
    bool lsmtprequiretls = true;  // a plain SMTP connection only when this is switched off
    QString csmtpusername, csmtppassword, cemailto, cemailsubject, cemailbody, cemailfrom, cemailcc, cemailbcc,
        cemailreplyto, cattachments;
    bool lreadreceipt = false, lpriority = false;
    QString cemailbodyfile;

    QString cencryptprocedure, cdecryptprocedure, ccryptkey;

    bool lpdfasimage = false, lpdfembedfonts = false, lpdfcanprint = true, lpdfcanedit = true, lpdfcancopy = true,
         lpdfcanaddnotes = true, lpdfencryptdocument = false;
    QString cpdfmasterpassword, cpdfuserpassword;
    int npdfpagemode = 1;
    bool lpdfshowerrors = false;
    QString cpdfsymbolfontslist, cpdfauthor, cpdftitle, cpdfsubject, cpdfkeywords;
    QString cpdfcreator = QStringLiteral("auditdesk report writer");
    QString cpdfdefaultfont = QStringLiteral("Helvetica");
    bool lpdfreplacefonts = true, lopenviewer = false;

    bool lexcelconverttoxls = true, lexcelrepeatheaders = false, lexcelrepeatfooters = false, lexcelhidepageno = true,
         lexcelalignleft = false;
    int nexcelsaveformat = 56;

    int _nindex = 0;
    QObject* _oexhandler = nullptr;
    QObject* _ocaller = nullptr;
    QObject* _oparentform = nullptr;
    QObject* _oproofsheet = nullptr;
    QObject* _osettingssheet = nullptr;
    QObject* _oemailsheet = nullptr;
    bool _lsendtoprinter = false, _lisdotmatrix = false, _lnowait = false, _lsendingemail = false,
         _lalreadyopened = false;
    QString _cdefaultfolder, _settingsfile, _cfrxname;
    int _clausenrangefrom = 1, _clausenrangeto = -1;
    bool _clauselsummary = false;
    QString _clausecheading, _ctexttofind;
    bool _lcansearch = true, _lshowsearchagain = false;
    QString _coutsql, _cattachment;

    // ---- settings and texts (preview_helper.cpp)
    Q_INVOKABLE void UpdateSettings();
    Q_INVOKABLE void UpdateProperties();
    Q_INVOKABLE void SetLanguage(const QString& language);
    Q_INVOKABLE QString GetLoc(const QString& key);
    Q_INVOKABLE void SetError(const QString& message, const QString& title = {});
    Q_INVOKABLE QString DoEncrypt(const QString& text) const;
    Q_INVOKABLE QString DoDecrypt(const QString& text) const;
    Q_INVOKABLE bool OpenFile(const QString& link, const QString& action = {}, const QString& parameters = {});
    // The previewer's folder: the settings table and the language table live there.
    static QString previewer_folder();
    // The settings table of the previewer's folder, made from the default
    // settings on a first start; "" when there is none and none can be made.
    static QString settings_table();

    // ---- queue and run (preview_run.cpp)
    Q_INVOKABLE void AddReport(const QString& report, const QString& clauses = {}, const QString& alias = {},
                               const QString& name = {});
    // Previews (or outputs) the queued reports; returns after the preview has
    // closed and the output is written. False when nothing could be shown.
    Q_INVOKABLE bool RunReport(QObject* caller = nullptr);
    // Runs every queued report through the listener (default olistener);
    // the pages are then pages(). False when no report could be run.
    Q_INVOKABLE bool CallReport(QObject* listener = nullptr, bool keephandle = false);
    Q_INVOKABLE void ReportReleased(QObject* extension = nullptr);
    Q_INVOKABLE void Destroy();
    Q_INVOKABLE void CloseSheets();
    Q_INVOKABLE void ClearCache();
    Q_INVOKABLE bool SetPrinter(const QString& name);
    Q_INVOKABLE void RestorePrinter();
    bool can_print() const;

    // The pages of the last CallReport (null before and after the run).
    report::PageSource* pages() const;
    report::Listener* listener() const { return listener_; }
    QObject* olistener_object() const { return listener_object_; }
    // The preview's extension hands back the listener it shows; the run keeps
    // the one it made, so only that one is taken.
    void set_olistener(QObject* o) { Q_UNUSED(o); }

    // How one queued report was run by the last CallReport.
    struct RunRecord {
        QString report, clauses, alias, name;
        bool no_page_eject = false;
        bool bound_picture = false;  // the listener was told the picture field
    };
    const std::vector<RunRecord>& last_runs() const { return runs_; }

    // ---- output (preview_output.cpp)
    Q_INVOKABLE void DoOutput(bool email = false);
    Q_INVOKABLE void SendReportToEmail();
    // The previewed pages as image files entered into the audit file (the
    // preview's save as image); see report2pic.h.
    Q_INVOKABLE bool report2pic(const QString& file, const QString& format = {});

    QStringList queued_reports() const;
    QStringList queued_clauses() const;
    QStringList queued_aliases() const;
    QStringList queued_names() const;

private:
    struct Queued {
        QString report, clauses, alias, name;
    };
    void hide_windows();
    void show_windows();
    void make_listener();
    bool print_queue(int copies);
    // enter: the file becomes an audit-file entry (a file made only for the mail does not).
    void write_word_document(const QString& path, bool enter);
    bool write_page_images(const QString& path, const QString& format, bool enter);
    void output_failed(const QString& path, const QString& why);
    void sync_config(const char* name, const QVariant& v);

    QString cdestfile_;
    bool lprinted_ = false, lsaved_ = false, lemailed_ = false;
    QString clanguage_ = QStringLiteral("ENGLISH");
    int nthermtype_ = 2;
    bool local_ = false;
    int session_ = 1;  // the caller's data session

    std::vector<Queued> queue_;
    std::vector<RunRecord> runs_;
    std::unique_ptr<report::ReportQueue> pages_;
    QObject* listener_object_ = nullptr;  // owned: the listener made by name, or own_listener_
    report::Listener* listener_ = nullptr;
    std::unique_ptr<report::Listener> own_listener_;
    std::vector<QPointer<QWidget>> hidden_;  // windows hidden by the run
    bool dest_entered_ = false;  // cdestfile was entered into the audit file
    bool ran_ = false;  // RunReport was called
    bool in_preview_ = false;  // the preview window is open
    bool destroy_pending_ = false;  // released while it was
    bool destroyed_ = false;
};

// The helper published as _gopreview; null when there is none.
PreviewHelper* active_preview();

// How OpenFile starts the desktop's opener with the file as one argument
// (tests replace it; null brings QProcess back).
void set_preview_file_starter(std::function<bool(const QString& program, const QStringList& args)> starter);

}  // namespace reports
