#pragma once
// A temporary folder for the text files a test writes (Windows-1251),
// scripted prompts, and session 1 left empty afterwards.

#include "core/codepage.h"
#include "core/textfile.h"
#include "core/vars.h"
#include "tables/cursor.h"
#include "tables/session.h"
#include "ui/prompts.h"
#include "ui/scripted_prompts.h"

#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace ifrs_test {

class TabTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        prompts =
            std::make_shared<ui::ScriptedPrompts>([](const QString& what) { ADD_FAILURE() << what.toStdString(); });
        ui::set_prompts(prompts);
    }
    void TearDown() override {
        for (int id : tables::sessions()) tables::session(id).close_all();
        core::vars().clear_for_tests();
        ui::set_prompts(nullptr);
    }

    tables::Session& s() { return tables::session(1); }

    // Writes bytes to a file of the folder; answers its path.
    QString write_bytes(const QString& name, const QByteArray& bytes) {
        const QString path = dir.path() + u'/' + name;
        core::write_file_bytes(path, bytes);
        return path;
    }
    // Lines in Windows-1251, each ended by CR LF.
    QString write_lines(const QString& name, const QStringList& lines) {
        QByteArray b;
        for (const QString& l : lines) b += core::to_cp1251(l) + "\r\n";
        return write_bytes(name, b);
    }

    // The text of a field of record recno.
    static QString cell(tables::Cursor& c, qint64 recno, const QString& field) {
        c.go(recno);
        return c.value(field).as_string();
    }
    // The fields as "name:type width".
    static QStringList layout(tables::Cursor& c) {
        QStringList l;
        for (const auto& f : c.fields())
            l << f.name.toLower() + u':' + QChar::fromLatin1(f.type) + QString::number(f.width);
        return l;
    }
    QStringList boxes() const {
        QStringList l;
        for (const auto& r : prompts->boxes()) l << r.title + u'|' + r.text;
        return l;
    }
    QStringList waits() const {
        QStringList l;
        for (const auto& r : prompts->records())
            if (r.kind == ui::ScriptedPrompts::Record::Wait) l << r.text;
        return l;
    }

    QTemporaryDir dir;
    std::shared_ptr<ui::ScriptedPrompts> prompts;
};

}  // namespace ifrs_test
