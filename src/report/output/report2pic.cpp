#include "report/output/report2pic.h"

#include "core/cancel.h"
#include "core/error.h"
#include "core/file_replace.h"
#include "core/scope_exit.h"
#include "core/unique_name.h"
#include "report/common/active_previewer.h"
#include "report/outputs.h"
#include "report/output/saved_file_entry.h"
#include "report/report_run.h"
#include "suite/audit_rows.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "ui/keyed_tree.h"
#include "ui/members.h"
#include "ui/prompts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <deque>
#include <future>
#include <optional>
#include <thread>

namespace reports {

namespace {

using core::Value;

QString files_left(int n) { return QStringLiteral("ждите, осталось файлов ") + QString::number(n).rightJustified(10); }

void report_error(const QString& text) {
    if (!previewer::call(QStringLiteral("SetError"), {Value::text(text)}))
        ui::prompts().box(text, QStringLiteral("Ошибка отчета"), ui::Icon::Stop);
}

QString not_created_text() {
    const QString key = QStringLiteral("ERR_CREATI");
    const QString text = previewer::loc(key);
    return text == key ? QStringLiteral("Файл не создан") : text;
}

// Where the page files go in the audit file: the node selected in the main
// window's active pane and the rows that stand for the same document.
struct AuditTarget {
    QString lform;
    tables::Cursor* t_trud = nullptr;
    QString node_key;
    QString razd;
    std::vector<qint64> parents;  // cod of each row a page is entered under, in the table's order
};

ui::KeyedTree* pane_tree(const QString& lform, int pane) {
    auto* t = qobject_cast<ui::KeyedTree*>(ui::resolve_object(
        {lform, QStringLiteral("pageframe%1").arg(pane), QStringLiteral("page1"), QStringLiteral("oletree")}));
    if (!t)
        throw core::Error(core::err::member_not_found,
                          QStringLiteral("Окно %1 не содержит дерева аудиторского файла").arg(lform));
    return t;
}

int active_pane(QObject* main) { return ui::get_member(main, QStringLiteral("actipageframe")).as_int() == 2 ? 2 : 1; }

qint64 cod_of_key(const QString& key) {
    bool ok = false;
    const qint64 cod = key.section(u'_', 0, 0).toLongLong(&ok);
    if (!ok) throw core::Error(core::err::function_args, QStringLiteral("Ключ узла \"%1\" не содержит кода").arg(key));
    return cod;
}

// Fills t as far as it gets (the main window's name first, so its tree can
// still be rebuilt when the rest fails).
void find_target(AuditTarget& t) {
    QObject* main = previewer::get(QStringLiteral("fform")).as_object();
    if (!main)
        throw core::Error(core::err::member_not_found, QStringLiteral("Главное окно аудиторского файла не задано"));
    t.lform = ui::get_member(main, QStringLiteral("lform")).as_string().trimmed();
    const int pagen = static_cast<int>(ui::get_member(main, QStringLiteral("pagen")).as_int());
    const QString alias = ui::get_member(main, QStringLiteral("cselect")).as_string().trimmed();
    t.t_trud = &tables::session(pagen).get(alias);
    t.node_key = pane_tree(t.lform, active_pane(main))->selected_key();
    if (t.node_key.isEmpty())
        throw core::Error(core::err::function_args, QStringLiteral("В дереве аудиторского файла не выбран узел"));
    cod_of_key(t.node_key);  // a key without a cod is said as such
    // The root alone, a node with the rows that share its pcod: the rule of every saved file.
    EntryParents where = entry_parents(*t.t_trud, t.node_key);
    if (!where.found)
        throw core::Error(core::err::function_args,
                          QStringLiteral("Узел \"%1\" дерева аудиторского файла не найден").arg(t.node_key));
    t.razd = where.razd.trimmed();
    t.parents = std::move(where.parents);
}

// A value of the kind the field holds (the table's t_trud may keep a flag as number or text).
Value flag_value(const tables::Cursor& c, const QString& field, int v) {
    const int i = c.field_index(field);
    switch (c.field_type(i)) {
        case 'M': return Value::memo(QString::number(v));
        case 'C': return Value::text(QString::number(v));
        case 'L': return Value::logical(v != 0);
        default: return Value::number(v, c.field_width(i), 0);
    }
}

void enter_page(const AuditTarget& t, const QString& page_file) {
    tables::Cursor& c = *t.t_trud;
    const QString path = QFileInfo(page_file).absoluteFilePath();
    suite::AuditRow row;
    auto put = [&](const char* field, const Value& v) {
        if (c.field_index(QLatin1String(field)) >= 0) row.insert(QLatin1String(field), v);
    };
    put("pcod", Value::text(core::unique_name()));  // one new name for all rows of this page
    put("razd", Value::text(t.razd));
    for (const char* f : {"name", "tabl_str", "file2"}) put(f, Value::text(path));
    put("typ", Value::text(QStringLiteral("F")));
    put("priz", Value::text(QStringLiteral("F")));
    put("folder", Value::logical(true));
    for (const char* f : {"svk", "dok", "s2", "s5", "s8", "s10", "resul", "titul", "str", "nnoy"})
        if (c.field_index(QLatin1String(f)) >= 0) put(f, flag_value(c, QLatin1String(f), 1));
    for (const char* f : {"suhn", "nsuh", "pismo", "zakl"})
        if (c.field_index(QLatin1String(f)) >= 0) put(f, flag_value(c, QLatin1String(f), 0));
    for (qint64 parent : t.parents) {
        ui::prompts().wait(QStringLiteral("добавляю записи"));
        suite::AuditRow r = row;
        r.insert(QStringLiteral("parent"), Value::number(double(parent), 10, 0));
        suite::add_t_trud_row(c, std::move(r));
    }
}

// The main window shows the new rows and its node again.
void refresh_tree(const AuditTarget& t, bool reselect) {
    QObject* main = ui::resolve_object({t.lform});
    auto rebuild = [&](const char* box) {
        ui::call_member(ui::resolve_object({t.lform, QLatin1String(box)}), QStringLiteral("KeyPress"),
                        {Value::number(13), Value::number(0)});
    };
    rebuild("poisk");
    const int pane = active_pane(main);
    if (pane == 1) rebuild("filterlist");  // poisk rebuilds pane 2 only
    if (!reselect) return;
    ui::KeyedTree* tree = pane_tree(t.lform, pane);
    if (tree->has_node(t.node_key)) tree->select_key(t.node_key);
}

// All pages into one file beside the destination, put in place when the last
// page is in: an earlier file stays until then, a stop or a crash leaves it.
bool write_tiff(report::PageSource& pages, int n, const QString& file, QString* error) {
    if (n == 0) return true;
    core::remove_stale_siblings(file);
    const QString part = core::temporary_sibling(file, QStringLiteral(".tif"));
    core::ScopeExit drop([&] { QFile::remove(part); });
    for (int p = 1; p <= n; ++p) {
        if (!report::write_page_image(pages, p, part, report::ImageType::tiff, p > 1, error)) return false;
        core::poll_cancel();
    }
    try {
        core::rename_over(part, file);
    } catch (const core::Error& e) {
        if (error) *error = e.message();
        return false;
    }
    return QFileInfo::exists(file);
}

// One laid-out page as a page source of its own, so that a worker thread can
// draw and write it while the next pages are laid out.
class OnePage : public report::PageSource {
public:
    OnePage(report::RenderedPage page, int total, QSizeF size) : page_(std::move(page)), total_(total), size_(size) {}
    int page_count() override { return total_; }
    QSizeF page_size() const override { return size_; }
    report::RenderedPage page(int) override { return page_; }
    const report::RenderedPage& laid_out() const { return page_; }

private:
    report::RenderedPage page_;
    int total_;
    QSizeF size_;
};

// An object a listener draws itself may reach the report's state: such a
// page is drawn where it is laid out.
bool drawn_by_listener(const report::RenderedPage& page) {
    return std::any_of(page.objects.begin(), page.objects.end(),
                       [](const report::RenderedObject& o) { return o.suppressed && o.draw; });
}

}  // namespace

bool report2pic(report::PageSource* listener, const QString& file, const QString& format, AuditEntry entry) {
    if (!listener) {
        core::handle(core::Error(core::err::function_args, QStringLiteral("Report Listener could not be accessed"),
                                 QStringLiteral("report2pic")));
        return false;
    }
    const report::OutputLayout writing;
    const QFileInfo info(file);
    const QString fmt = (format.trimmed().isEmpty() ? info.suffix() : format.trimmed()).toLower();
    report::ImageType type;
    if (!report::image_type_for_extension(fmt, &type)) {
        report_error(not_created_text() + QStringLiteral("\rФормат страниц «%1» не поддерживается.").arg(fmt));
        return false;
    }
    const int total = listener->page_count();
    const int noted = static_cast<int>(previewer::get(QStringLiteral("npagetotal")).as_int());
    // The count the preview noted, never more pages than the report has.
    const int n = noted > 0 ? qMin(noted, total) : total;
    core::EscInterrupts esc;

    if (type == report::ImageType::tiff) {
        QString error;
        bool ok = false;
        try {
            ok = write_tiff(*listener, n, file, &error);
        } catch (const core::Abandon&) {
            return false;
        }
        if (!ok) report_error(not_created_text() + u'\r' + error);
        return ok;
    }

    const QString base = QDir(info.path()).filePath(info.completeBaseName());
    AuditTarget target;
    bool entering = false;
    if (entry == AuditEntry::enter) {
        // With no page to enter the tree is only rebuilt: a missing selection is no error then.
        std::optional<core::ErrorScope> quiet;
        if (n == 0) quiet.emplace(core::ErrorMode::Silencing);
        entering =
            core::step(QStringLiteral("report2pic"), 1, QStringLiteral("fform.cselect"), [&] { find_target(target); });
    }

    ui::prompts().wait(files_left(n));
    bool all = true;
    int entered = 0;
    QString first_error;
    bool stopped = false;
    // Pages are laid out here, in order, and drawn and written by a few
    // workers meanwhile; each is entered in order once written.
    struct Job {
        QString file;
        std::future<std::pair<bool, QString>> done;
    };
    std::deque<Job> jobs;
    const int workers = qBound(1, int(std::thread::hardware_concurrency()) / 2, 6);
    const QSizeF size = listener->page_size();
    int laid = 0;
    auto lay_out_next = [&] {
        ++laid;
        const QString page_file = base + (n > 1 ? QString::number(laid) : QString()) + u'.' + fmt;
        auto one = std::make_shared<OnePage>(listener->page(laid), total, size);
        auto write = [one, page_file, type, laid] {
            QString error;
            const bool ok =
                report::write_page_image(*one, laid, page_file, type, false, &error) && QFileInfo::exists(page_file);
            return std::make_pair(ok, error);
        };
        if (drawn_by_listener(one->laid_out())) {
            std::promise<std::pair<bool, QString>> now;
            now.set_value(write());
            jobs.push_back({page_file, now.get_future()});
        } else {
            jobs.push_back({page_file, std::async(std::launch::async, write)});
        }
    };
    // Workers still running when the loop ends (Esc, an error) finish before their files are looked at.
    core::ScopeExit drain([&jobs] {
        for (Job& j : jobs)
            if (j.done.valid()) j.done.wait();
    });
    // Esc stops the laying out; the pages under way are still written and entered.
    auto poll = [&stopped] {
        try {
            core::poll_cancel();
        } catch (const core::Abandon&) {
            stopped = true;
        }
    };
    for (int p = 1; p <= n; ++p) {
        while (!stopped && laid < n && laid < p + workers) {
            lay_out_next();
            poll();
        }
        if (jobs.empty()) break;
        Job job = std::move(jobs.front());
        jobs.pop_front();
        const QString page_file = job.file;
        const auto [written, error] = job.done.get();
        if (!written) {
            // A missing page enters nothing; the next pages still go.
            all = false;
            if (first_error.isEmpty()) first_error = error.isEmpty() ? page_file : error;
        } else if (entering) {
            entering = core::step(QStringLiteral("report2pic"), 2, QStringLiteral("INSERT INTO t_trud"), [&] {
                enter_page(target, page_file);
                ++entered;
            });
        }
        ui::prompts().wait(files_left(n - p));
        if (!stopped) poll();
    }
    if (stopped) all = false;
    if (!target.lform.isEmpty())
        core::step(QStringLiteral("report2pic"), 3, QStringLiteral("poisk.KeyPress(13, 0)"),
                   [&] { refresh_tree(target, entered > 0); });
    if (stopped) {
        ui::prompts().wait_clear();
        return false;
    }
    if (!first_error.isEmpty()) report_error(not_created_text() + u'\r' + first_error);
    // The destination's own earlier file, when no page took its name, goes
    // once every page is in: never before, so a failure leaves it.
    const bool page_took_it = n == 1 && QFileInfo(base + u'.' + fmt).absoluteFilePath() == info.absoluteFilePath();
    if (all && !page_took_it) QFile::remove(file);
    ui::prompts().wait(QStringLiteral("все сделано, продолжайте работать"));
    return all;
}

}  // namespace reports
