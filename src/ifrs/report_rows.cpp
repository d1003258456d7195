// The report rows of pages 4 to 6 of the IFRS window: the controls, and the
// custom report, model report, audit-file view, file edit and reference
// actions behind them.

#include "ifrs/report_rows.h"

#include "browse/frmtest2.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/scope_exit.h"
#include "core/vars.h"
#include "ifrs/file_dialog.h"
#include "ifrs/model_file.h"
#include "ifrs/sql2.h"
#include "ifrs/reference_texts.h"
#include "ifrs/result_handover.h"
#include "ifrs/transformation_run.h"
#include "shell/not_ready.h"
#include "suite/hand_over_names.h"
#include "tables/session.h"
#include "ui/forms.h"
#include "ui/graphics.h"
#include "ui/guard.h"
#include "ui/prompts.h"

#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace ifrs {

namespace {

const QStringView ias1 = u"IAS (1)";

}  // namespace

// Built on the first call and shared afterwards, so a reference to a row stays good for the rest
// of the program. The lambda lets the flags be set before the table becomes const. Order matters
// twice: build_page lays the rows out in it, and the loop below picks rows by index.
const std::vector<report_row>& report_rows() {
    static const std::vector<report_row> rows = [] {
        std::vector<report_row> rows = {
            // Page 4 "Отчеты". Rows 1 and 2: the class gives their "IAS (7)" no action.
            {4, u"Text1", u"Консолидированный отчет о движении денежных средств (прямой метод)", u"Command1",
             u"Command41", u"Command14", u"Command3", u"Command4", u"IAS (7)",
             u"Справка по консолидированному отчету о движении денежных средств (прямой метод)", u"",
             title_place::second, u"model_cashflow_direct"},
            {4, u"Text2", u"Консолидированный отчет о движении денежных средств (удельный вес)", u"Command5",
             u"Command6", u"Command7", u"Command8", u"Command9", u"IAS (7)",
             u"Справка по консолидированному отчету о движении денежных средств (удельный вес)", u"",
             title_place::second, u"model_cashflow_indirect"},
            {4, u"Text3", u"Консолидированный отчет о финансовом положении", u"Command10", u"Command11", u"Command12",
             u"Command13", u"Command15", ias1,
             u"Справка по структуре консолидированного отчета о финансовом положении   ", u"ref_ias1_position",
             title_place::second, u"model_financial_position"},
            {4, u"Text4", u"Примечания к консолидированной финансовой отчетности", u"Command16", u"Command17",
             u"Command18", u"Command19", u"Command20", ias1,
             u"Справка по примечаниям к консолидированной финансовой отчетности", u"ref_ias1_notes",
             title_place::second, u"model_notes"},
            {4, u"Text5",
             u"Консолидированный отчет о прибылях и убытках и прочем совокупном доходе (затрат по функциям)",
             u"Command21", u"Command22", u"Command23", u"Command24", u"Command25", ias1,
             u"Справка по консолидированному отчету о прибылях и убытках и прочем совокупном доходе (затрат по "
             u"функциям)",
             u"ref_ias1_income_single", title_place::second, u"model_income_by_function"},
            {4, u"Text6",
             u"Консолидированный отчет о прибылях и убытках и прочем совокупном доходе (по характеру затрат)",
             u"Command26", u"Command27", u"Command28", u"Command29", u"Command30", ias1,
             u"Справка по консолидированному отчету о прибылях и убытках и прочем совокупном доходе (по характеру "
             u"затрат)",
             u"ref_ias1_income_two", title_place::second, u"model_income_by_nature"},
            {4, u"Text7", u"Консолидированный отчет об изменениях в собственном капитале", u"Command31", u"Command32",
             u"Command33", u"Command34", u"Command35", ias1,
             u"Справка по консолидированному отчету об изменениях в собственном капитале", u"ref_changes_in_equity",
             title_place::third, u"model_changes_in_equity"},
            {4, u"Text8", u"Учетная политика по МСФО", u"Command36", u"Command37", u"Command38", u"Command39",
             u"Command40", u"IAS (8)", u"Справка по положениям учетной политики по МСФО", u"ref_ias8_policies",
             title_place::second, u"model_policies"},
            // Page 5 "Трансформация".
            {5, u"Text4", u"Примечания к консолидированной финансовой отчетности", u"Command16", u"Command17",
             u"Command18", u"Command19", u"Command20", ias1, u"Справка по примечаниям к финансовой отчетнности",
             u"ref_ias1_notes", title_place::second, u"model_notes_outline"},
            {5, u"Text1", u"Оборотно-сальдовая ведомость (трасформация по МСФО)", u"Command1", u"Command2", u"Command3",
             u"Command4", u"Command5", u"счета ", u"Расшифровка плана счетов по МСФО", u"ref_chart_of_accounts",
             title_place::second, u"", model_action::transformation, u"Command6", u"ref_procedures_listing"},
            // Page 6 "Аудит (МСА)".
            {6, u"Text4", u"Примечания к консолидированной финансовой отчетности", u"Command16", u"Command17",
             u"Command18", u"Command19", u"Command20", u"МСА", u"Справка по процедурам и разделам аудита по МСФО",
             u"ref_audit_sections", title_place::second, u"model_audit_index"},
        };
        // Marks the first six entries, Text1 to Text6 of page 4; Text7, Text8 and the rows of
        // pages 5 and 6 keep the default. A row inserted ahead of them would shift the marks by
        // one.
        for (size_t i = 0; i < 6; ++i) rows[i].edit_in_browse_session = true;
        return rows;
    }();
    return rows;
}

// A heading's button needs a name that is free on its page: the rows of page 4 use no Command2,
// those of pages 5 and 6 no Command7. label_text is shown on the page, title goes to the reference
// window, and on page 4 the two differ by a space.
const std::vector<page_heading>& page_headings() {
    static const std::vector<page_heading> h = {
        {4, u"Label2", u"(IAS) 1 Представление финансовой отчетности", u"Command2", u"ref_reports_general",
         u"(IAS)1 Представление финансовой отчетности"},
        {5, u"Label2", u"Трансформационные действия по МСФО", u"Command7", u"ref_transformation_general",
         u"Общая справка по трансформации по МСФО"},
        {6, u"Label2", u"Аудит МСФО", u"Command7", u"ref_audit_general", u"Общая справка по аудиту по МСФО"},
    };
    return h;
}

namespace {

// The page's own widget that holds the rows (inside its scroll area).
QWidget* rows_widget(const sql2& w, int page) {
    // Searching below this widget keeps a lookup to one page, since Text4 and Command16 exist on
    // pages 4, 5 and 6 alike. Other page numbers give null, as does a page that build_page has not
    // filled yet.
    QWidget* p = page >= 4 && page <= 6 ? w.page(page) : nullptr;
    return p ? p->findChild<QWidget*>(QStringLiteral("rows"), Qt::FindChildrenRecursively) : nullptr;
}

QPushButton* make_button(QWidget* parent, QStringView name, const QString& picture, QStringView caption,
                         QStringView tip) {
    auto* b = new QPushButton(ui::graphic(picture), caption.toString(), parent);
    b->setObjectName(name.toString());
    b->setProperty("Picture", picture);
    if (!tip.isEmpty()) b->setToolTip(tip.toString());
    if (caption.isEmpty()) {
        b->setFixedWidth(34);
        b->setAccessibleName(tip.toString());  // it shows a picture alone
    }
    b->setIconSize(QSize(20, 20));
    return b;
}

// Fills one grid line and wires its buttons to the actions. The box goes to column 0, the five
// buttons to columns 1 to 5, and a listing button, where the row has one, to 6. The window is the
// context of the connections, so they end with it. The handlers read the box at the click, so a
// title changed there is the one passed on.
void add_row(sql2& w, QGridLayout* grid, QWidget* parent, int line, const report_row& r) {
    auto* box = new QLineEdit(r.title.toString(), parent);
    box->setObjectName(r.box.toString());
    box->setMinimumWidth(360);
    box->setCursorPosition(0);  // a long title shows its beginning
    QPushButton* custom = make_button(parent, r.custom, QStringLiteral("export.bmp"), {}, custom_tip);
    QPushButton* reference =
        make_button(parent, r.reference, QStringLiteral("help.bmp"), r.reference_caption, r.reference_tip);
    QPushButton* audit = make_button(parent, r.audit, QStringLiteral("wizard.bmp"), {}, audit_tip);
    QPushButton* edit = make_button(parent, r.edit, QStringLiteral("edit.ico"), {}, edit_tip);
    QPushButton* model = make_button(parent, r.model, QStringLiteral("catalog.ico"), {}, model_tip);
    int col = 0;
    grid->addWidget(box, line, col++);
    for (QPushButton* b : {custom, reference, audit, edit, model}) grid->addWidget(b, line, col++);

    sql2* win = &w;
    QObject::connect(custom, &QPushButton::clicked, &w, ui::guard([win, box] { custom_report(*win, box); }));
    QObject::connect(audit, &QPushButton::clicked, &w, ui::guard([win] { audit_file_view(*win); }));
    const bool in_browse_session = r.edit_in_browse_session;
    QObject::connect(edit, &QPushButton::clicked, &w,
                     ui::guard([win, in_browse_session] { file_edit(*win, in_browse_session); }));
    // Page 5's Text1 is the one row with this action. Its model_text is empty, so model_report
    // would have no text to write for it.
    if (r.action == model_action::transformation) {
        // The run bolds its row itself.
        QObject::connect(model, &QPushButton::clicked, &w, ui::guard([win] { transformation_run(*win); }));
    } else {
        const QString name = r.model_text.toString();
        QObject::connect(model, &QPushButton::clicked, &w,
                         ui::guard([win, box, name] { model_report(*win, box, name); }));
    }
    // The first two rows of page 4 have no reference text, so their button gets no handler here;
    // give_cash_flow_references can connect it afterwards.
    if (!r.reference_text.isEmpty()) {
        const QString text = r.reference_text.toString();
        const title_place place = r.place;
        QObject::connect(reference, &QPushButton::clicked, &w,
                         ui::guard([box, text, place] { open_reference(text, box->text(), place); }));
    }
    // Only Text1 of page 5 has a listing. Its title goes in second place whatever the row's own
    // place says.
    if (!r.listing.isEmpty()) {
        QPushButton* listing = make_button(parent, r.listing, QStringLiteral("note1.bmp"), {}, listing_tip);
        grid->addWidget(listing, line, col++);
        const QString text = r.listing_text.toString();
        QObject::connect(listing, &QPushButton::clicked, &w,
                         ui::guard([box, text] { open_reference(text, box->text(), title_place::second); }));
    }
}

void build_page(sql2& w, int page) {
    QWidget* p = w.page(page);
    if (!p) return;
    auto* outer = new QVBoxLayout(p);
    outer->setContentsMargins(0, 0, 0, 0);
    // Scroll bars in both directions when the rows do not fit.
    auto* scroll = new QScrollArea(p);
    scroll->setWidgetResizable(true);
    auto* inner = new QWidget(scroll);
    // The name rows_widget looks for; without it report_box and report_button would answer null.
    inner->setObjectName(QStringLiteral("rows"));
    auto* grid = new QGridLayout(inner);
    // Spare width goes to the title boxes, not to the buttons.
    grid->setColumnStretch(0, 1);
    int line = 0;
    for (const page_heading& h : page_headings()) {
        if (h.page != page) continue;
        auto* label = new QLabel(h.label_text.toString(), inner);
        label->setObjectName(h.label.toString());
        QPushButton* general = make_button(inner, h.button, QStringLiteral("help.bmp"), {}, general_tip);
        grid->addWidget(label, line, 0);
        grid->addWidget(general, line, 1);
        ++line;
        const QString text = h.text.toString(), title = h.title.toString();
        QObject::connect(general, &QPushButton::clicked, &w,
                         ui::guard([text, title] { open_reference(text, title, title_place::second); }));
    }
    for (const report_row& r : report_rows())
        if (r.page == page) add_row(w, grid, inner, line++, r);
    // line now stands one past the last row, 9 on page 4. The stretch there takes the spare
    // height, which keeps the rows together at the top.
    grid->setRowStretch(line, 1);
    // Done after the layout is in place, because QScrollArea does not show a widget whose layout
    // is added later.
    scroll->setWidget(inner);
    outer->addWidget(scroll);
}

// The browse window the IFRS window works for; null (and the user told) when it has closed.
browse::frmTest2* browse_window(sql2& w) {
    browse::frmTest2* host = w.fform();
    // A window on its way to closing still has a pointer, so both are tested. The actions call
    // this before they touch folders, sessions or globals, and stop on null.
    if (!host || host->is_closing()) {
        ui::prompts().box(closed_browse_window.toString(), QStringLiteral("сообщение"), ui::Icon::Exclamation);
        return nullptr;
    }
    return host;
}

// Makes the folder named by a global folder value the default folder, when it exists.
void default_folder_from(const QString& global) {
    // An empty value or a folder that does not exist leaves the default folder as it was.
    const QString folder = core::vars().text(global);
    if (folder.isEmpty() || !core::folder_exists(folder)) return;
    core::step(QStringLiteral("report_rows"), 1, QStringLiteral("SET DEFAULT TO ") + folder,
               [&] { core::set_default_folder(folder); });
}

// The tab-text cursor that the latest order6 left, if it is open.
bool imported(sql2& w) {
    // Looks in the window's current data session, so the session must not change between order6
    // and this call. An empty alias counts as nothing imported.
    const QString alias = w.c_table();
    return !alias.isEmpty() && tables::session(w.data_session()).used(alias);
}

}  // namespace

void build_report_pages(sql2& w) {
    for (int page = 4; page <= 6; ++page) build_page(w, page);
}

// Call it after build_report_pages, since a button or box that is not found is passed over
// silently, and call it once: a second connection would open two windows at one click. Command41
// is the reference button of Text1 and Command6 that of Text2; both show the same text, each under
// the title in its own box.
void give_cash_flow_references(sql2& w) {
    for (QStringView button : {u"Command41", u"Command6"}) {
        QPushButton* b = report_button(w, 4, button);
        QLineEdit* box = report_box(w, 4, button == u"Command41" ? u"Text1" : u"Text2");
        if (!b || !box) continue;
        QObject::connect(b, &QPushButton::clicked, &w, ui::guard([box] {
                             open_reference(QStringLiteral("ias7_reports_page"), box->text(), title_place::second);
                         }));
    }
}

// Null for a page outside 4 to 6, a page not built yet or an unknown name. The type counts too, so
// the name of a button gives null here.
QLineEdit* report_box(const sql2& w, int page, QStringView name) {
    QWidget* p = rows_widget(w, page);
    return p ? p->findChild<QLineEdit*>(name.toString()) : nullptr;
}

QPushButton* report_button(const sql2& w, int page, QStringView name) {
    QWidget* p = rows_widget(w, page);
    return p ? p->findChild<QPushButton*>(name.toString()) : nullptr;
}

// Goes through the button's own click, so the same handlers run as for the user. A disabled button
// does nothing, and an unknown name is ignored.
void click_report_button(sql2& w, int page, QStringView name) {
    if (QPushButton* b = report_button(w, page, name)) b->click();
}

// Opens the form hidden, sets it to stay on top and only then shows it, so it does not appear
// first in another state. An empty link picks the plain open, any other the linked one. Null means
// that no form was opened.
ui::Form* open_above(const QString& design, const ui::Args& args, const QString& link) {
    ui::OpenOptions o;
    o.show = false;
    ui::Form* f = link.isEmpty() ? ui::forms().open(design, args, o) : ui::forms().open_linked(design, link, args, o);
    if (!f) return nullptr;
    f->set_kept_on_top(true);
    f->show_by_kind();
    return f;
}

// The form reads its arguments by position, so place decides where the title stands: second gives
// {text, title}, third gives {text, false, title} with a filler between, and none gives {text}
// alone. A name without a text passes an empty string, and the form is opened all the same.
void open_reference(const QString& text_name, const QString& title, title_place place) {
    const core::Value text = core::Value::text(text_resource(text_name));
    ui::Args args{text};
    if (place == title_place::third) args.push_back(core::Value::logical(false));
    if (place != title_place::none) args.push_back(core::Value::text(title));
    open_above(QStringLiteral("ae_commanmsfo"), args);
}

// ---- the actions ---------------------------------------------------------------------------

void custom_report(sql2& w, QLineEdit* box) {
    // Marked before anything can stop the action, so the row turns bold even when the browse
    // window is closed or the dialog is cancelled.
    sql2::set_bold(box, true);
    browse::frmTest2* host = browse_window(w);
    if (!host) return;
    core::Vars& v = core::vars();
    // choose_file opens in the default folder, so the browse window's working folder has to become
    // the default before the dialog runs.
    v.set(handover::tmpworkdir, core::Value::text(host->tmpworkdir));
    default_folder_from(handover::tmpworkdir);
    // Runs on each way out from here, a cancelled dialog and an exception included. The lambda
    // captures nothing: tmpsubst is read at that moment, not now.
    core::ScopeExit back([] { default_folder_from(handover::tmpsubst); });
    const QString path = choose_report_file(QStringLiteral("txt;prg"));
    // Cancelled, or the name of a file not yet made (the dialog's new file).
    if (path.isEmpty() || !QFileInfo(path).isFile()) return;
    // Loaded in the browse window's data session, as the model reports are.
    w.set_data_session(host->PageN());
    w.order6(path);
    // Without an open cursor there is no result to show, so the action ends here quietly.
    if (imported(w)) hand_over_result(w, w.c_table(), opening::plain);
}

// Turns a stored text into a report by way of a file: the text is written to the folder in
// tmpworkdir, order6 imports that file in the browse window's data session, and the cursor it
// leaves is handed over as a linked opening. The custom report takes the same path with a file the
// user picks and a plain opening.
void model_report(sql2& w, QLineEdit* box, const QString& template_name) {
    sql2::set_bold(box, true);
    browse::frmTest2* host = browse_window(w);
    if (!host) return;
    core::Vars& v = core::vars();
    v.set(handover::tmpsubst, core::Value::text(host->tmpsubst));
    w.set_data_session(host->PageN());
    // Declared ahead of the file's removal below. Scope guards run in reverse order, so the file
    // is deleted first and the default folder changes after that.
    core::ScopeExit back([] { default_folder_from(handover::tmpsubst); });
    default_folder_from(handover::tmpworkdir);
    const QString folder = v.text(handover::tmpworkdir);
    QString path;
    try {
        // A core::Error is told to the user and ends the action before order6; the guard above
        // still sets the default folder.
        path = write_model_file(folder, text_resource(template_name));
    } catch (const core::Error& e) {
        ui::prompts().box(QStringLiteral("Файл шаблона не записан в рабочую папку %1:\r%2")
                              .arg(core::folder_path(folder), e.message()),
                          QStringLiteral("Ошибка"), ui::Icon::Stop);
        return;
    }
    // Only the file made here is removed, once its rows are in the cursor.
    core::ScopeExit remove([path] { QFile::remove(path); });
    w.order6(path);
    if (imported(w)) hand_over_result(w, w.c_table(), opening::linked);
}

void audit_file_view(sql2& w) {
    browse::frmTest2* host = browse_window(w);
    if (!host) return;
    // Held from redrawing while the viewer opens.
    w.setUpdatesEnabled(false);
    // A guard, because the function can be left early when no viewer name is given, and the window
    // must not stay frozen then.
    core::ScopeExit thaw([&w] { w.setUpdatesEnabled(true); });
    core::vars().set(handover::tmpsubst, core::Value::text(host->tmpsubst));
    // Empty when the user chose not to replace an open viewer; nothing is opened in that case.
    const QString name = audit_viewer_name();
    if (name.isEmpty()) return;
    // x() and y() count from the parent widget, so the sub-window's position is used where there
    // is one.
    const QWidget* at = w.sub_window() ? static_cast<const QWidget*>(w.sub_window()) : &w;
    // The order is fixed by position, and y stands before x. The name goes in twice: as the last
    // argument here and as the link given to open_above.
    const ui::Args args = {core::Value::object(host),
                           core::Value::number(host->PageN()),
                           core::Value::text(host->tmpworkdir),
                           core::Value::text(host->tmpsubst),
                           core::Value::number(at->y()),
                           core::Value::number(at->x()),
                           core::Value::text(name)};
    // Failures of the opening alone pass in silence; the setting in force before comes back.
    core::ErrorScope silent(core::ErrorMode::Silencing);
    core::step(QStringLiteral("audit_file_view"), 5, QStringLiteral("DO FORM treebrow5n NAME ") + name + " LINKED",
               [&] { open_above(QStringLiteral("treebrow5n"), args, name); });
}

// Lets the user choose a file and opens it in the text editor. Text1 to Text6 of page 4 pass true
// and move the window to the browse window's session; the other rows leave the session alone.
// Unlike the two report actions, this one does not go on to the tmpsubst folder at the end, so the
// working folder, if it exists, stays the default.
void file_edit(sql2& w, bool in_browse_session) {
    browse::frmTest2* host = browse_window(w);
    if (!host) return;
    // The window keeps working in that session afterwards.
    if (in_browse_session) w.set_data_session(host->PageN());
    core::vars().set(handover::tmpworkdir, core::Value::text(host->tmpworkdir));
    default_folder_from(handover::tmpworkdir);
    const QString path = choose_report_file(QStringLiteral("txt;prg;lbt;lbx;h;ini;log;qpr"));
    // Tested again after the dialog, since its filter for all files and its new-file button let
    // other extensions through. Such a name ends the action without a message.
    if (path.isEmpty() || !editable_extension(path)) return;
    // Asked first, so a program without this form shows a notice and does not try to open it.
    if (!ui::forms().is_registered(QStringLiteral("texteditor"))) {
        shell::not_ready(QStringLiteral("Текстовый редактор"));
        return;
    }
    // A name of no file yet opens the editor on a new file of that name.
    open_above(QStringLiteral("texteditor"), {core::Value::text(path)});
}

// ---- helpers ---------------------------------------------------------------------------------

QString choose_report_file(const QString& types) {
    return choose_file({types, QStringLiteral("Файл"), QStringLiteral("Выбор"), QStringLiteral("Файл")});
}

// Compares what follows the last dot, in capitals: "Notes.txt" gives TXT and passes, "a.txt.bak"
// gives BAK and "readme" an empty suffix, and both are refused. New kinds must be entered in
// capitals. XML and MNX pass although the dialog's own filter does not list them.
bool editable_extension(const QString& path) {
    static const QStringList kinds = {"TXT", "XML", "H", "INI", "LOG", "PRG", "QPR", "LBX", "LBT", "MNX"};
    return kinds.contains(QFileInfo(path).suffix().toUpper());
}

// A free name is taken without a question. When none is left the user is asked: Yes answers
// tkname26, any other answer an empty string, on which audit_file_view stops.
QString audit_viewer_name() {
    const QString free = ui::FormRegistry::first_free_tkname();
    if (!free.isEmpty()) return free;
    const bool replace = ui::prompts().box(all_viewers_open.toString(), QStringLiteral("сообщение"), ui::Icon::Question,
                                           ui::Buttons::YesNo, 2) == ui::Answer::Yes;
    return replace ? QStringLiteral("tkname26") : QString();
}

}  // namespace ifrs
