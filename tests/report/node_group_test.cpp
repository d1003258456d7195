// The rows of the audit file a new entry goes under: the node's row and the
// rows that share its pcod, as page images, saved files and workbooks find
// them.
#include "report/output/saved_file_entry.h"

#include "tables/cursor.h"
#include "tables/session.h"

#include <gtest/gtest.h>

namespace {

using core::Value;

TEST(NodeGroup, TheNodeAndTheLiveRowsSharingItsPcodWhateverTheFilter) {
    tables::Session& s = tables::new_session();
    tables::Cursor& t = s.create_cursor(
        QStringLiteral("t_trud"),
        {{QStringLiteral("cod"), 'N', 10}, {QStringLiteral("pcod"), 'C', 20}, {QStringLiteral("razd"), 'C', 5}});
    struct R {
        int cod;
        const char *pcod, *razd;
        bool deleted;
    };
    for (R r : {R{2, ",1,2", "X", true},  // a deleted row of node 2 comes first
                R{2, ",1,2", "A2", false}, R{5, ",1,2", "B", false}, R{9, ",1,2", "D", true}, R{6, " ,1,2", "", false},
                R{7, "", "C", false}, R{8, "", "E", false}, R{4, "", "F", true}}) {
        t.append({Value::number(r.cod, 10, 0), Value::text(QString::fromUtf8(r.pcod)),
                  Value::text(QString::fromUtf8(r.razd))});
        if (r.deleted) t.delete_record();
    }
    t.set_filter(QStringLiteral("cod <> 5"));  // a filter in the work area hides no row of the group
    struct Case {
        qint64 cod;
        bool found;
        const char* razd;
        std::vector<qint64> rows;
    };
    const Case cases[] = {
        {2, true, "A2", {2, 5, 6}},  // deleted copies take no part
        {7, true, "C", {7}},  // an empty pcod: the node alone, not every row without one
        {4, false, "", {}},  // only a deleted row
        {99, false, "", {}},  // no row (the root)
    };
    for (const Case& c : cases) {
        t.go(3);
        std::vector<qint64> rows;
        const reports::NodeRow node = reports::visit_node_group(
            t, c.cod, [&](tables::Cursor& on) { rows.push_back(qint64(on.value(QStringLiteral("cod")).as_double())); });
        EXPECT_EQ(node.found, c.found) << c.cod;
        EXPECT_EQ(node.razd.trimmed(), QString::fromUtf8(c.razd)) << c.cod;
        EXPECT_EQ(rows, c.rows) << c.cod;
        EXPECT_EQ(t.recno(), 3) << c.cod;  // the record pointer is put back
    }
    tables::release_session(s.id());
}

}  // namespace
