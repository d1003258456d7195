#pragma once
// The 59 IAS 7 line items as written down independently of the program's own
// tables (tests/fixtures/ifrs/line_items.tsv): a test that takes its expected
// captions and texts from here catches a changed letter there.

#include "core/textfile.h"

#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <vector>

namespace ifrs_test {

struct expected_line_item {
    int page = 0;
    QString box, paragraph, execute, caption, text;
    int length = -1;  // of the classification value; -1 where none is given

    QString value() const { return caption + u'#' + text; }
};

inline std::vector<expected_line_item> expected_line_items() {
    const QString all = QString::fromUtf8(core::read_file_bytes(QStringLiteral(AD_FIXTURES "/ifrs/line_items.tsv")));
    std::vector<expected_line_item> out;
    const QStringList lines = all.split(u'\n', Qt::SkipEmptyParts);
    for (qsizetype i = 1; i < lines.size(); ++i) {  // line 1 names the columns
        const QStringList c = lines[i].split(u'\t');
        if (c.size() != 7) {
            ADD_FAILURE() << "line " << i + 1 << " of the line-item fixture has " << c.size() << " cells";
            continue;
        }
        out.push_back({c[0].toInt(), c[1], c[2], c[3], c[4], c[5], c[6].isEmpty() ? -1 : c[6].toInt()});
    }
    return out;
}

}  // namespace ifrs_test
