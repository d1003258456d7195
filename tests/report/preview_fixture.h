#pragma once
// A working folder with the audit file and its main window, a program
// folder for the previewer's tables, a printer service with one printer (or
// none), and report runs of fixed pages in place of the engine's layout.

#include "core/paths.h"
#include "core/vars.h"
#include "filetools/audit_fixture.h"
#include "report/preview/preview_helper.h"
#include "report/printer_service.h"
#include "report/preview/queue_pages.h"
#include "report/report_forms.h"
#include "support/page_sources.h"
#include "tables/cursor.h"
#include "tables/session.h"

#include <QFile>
#include <gtest/gtest.h>

class FixedPrinters : public report::PrinterService {
public:
    QStringList list;
    QStringList printers() const override { return list; }
    QString default_printer() const override { return list.value(0); }
};

// n pages of one text each, as a run of a definition would give them.
class FixedPages : public test_pages::Pages {
public:
    FixedPages(int n, QString text) : Pages(n, test_pages::portrait_a4()), text_(std::move(text)) {}

protected:
    void fill(report::RenderedPage& p) override {
        report::RenderedObject o;
        o.contents = QStringLiteral("%1 %2").arg(text_).arg(p.page);
        o.left = 100;
        o.top = 100;
        o.width = 4000;
        o.height = 200;
        p.objects.push_back(o);
    }

private:
    QString text_;
};

// A run whose layout fails once the pages are asked for.
class FailingPages : public FixedPages {
public:
    FailingPages() : FixedPages(1, {}) {}
    int page_count() override { throw core::Error(1, QStringLiteral("Ошибка разметки страницы")); }
};

class PreviewTest : public AuditFileTest {
protected:
    void SetUp() override {
        AuditFileTest::SetUp();
        // The run makes the program's own listener and extension, as in the program.
        reports::register_report_forms();
        core::vars().declare_public(QStringLiteral("path_prog"), core::Value::text(prog));
        printers.list = {QStringLiteral("Office")};
        report::set_printer_service(&printers);
        // Each definition file holds its page count.
        reports::set_report_run_maker([this](const report::RunOptions& o) -> std::unique_ptr<report::PageSource> {
            runs_made.push_back(o);
            QFile f(o.definition_path);
            if (!f.open(QIODevice::ReadOnly)) throw core::Error(1, QStringLiteral("no definition"));
            const QByteArray content = f.readAll().trimmed();
            if (content == "fails") return std::make_unique<FailingPages>();
            const int n = content.toInt();
            if (n <= 0) throw core::Error(1, QStringLiteral("Определение отчета повреждено"));
            return std::make_unique<FixedPages>(n, core::just_stem(o.definition_path));
        });
    }
    void TearDown() override {
        reports::set_report_run_maker(nullptr);
        report::set_printer_service(nullptr);
        AuditFileTest::TearDown();
    }

    // A definition file of n pages in the working folder.
    QString definition(const QString& name, int pages) { return definition(name, QByteArray::number(pages)); }
    QString definition(const QString& name, const QByteArray& content) {
        const QString path = work + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path;
    }

    // The report table plan2 in session 1, selected.
    void make_plan2(const QStringList& memos) {
        tables::Session& s = tables::session(1);
        tables::Cursor& c = s.create_cursor(
            QStringLiteral("plan2"),
            {tables::make_field(QStringLiteral("name"), 'C', 20), tables::make_field(QStringLiteral("m_memo"), 'M')});
        for (const QString& m : memos)
            c.append(QHash<QString, core::Value>{{QStringLiteral("name"), core::Value::text(m.left(20))},
                                                 {QStringLiteral("m_memo"), core::Value::memo(m)}});
        s.select(QStringLiteral("plan2"));
    }

    // The texts of the boxes shown so far.
    QStringList box_texts() const {
        QStringList l;
        for (const auto& r : prompts->boxes()) l << r.text;
        return l;
    }

    FixedPrinters printers;
    std::vector<report::RunOptions> runs_made;
};
