#pragma once
// Statements of the SQL dialect as the parser gives them. Expressions are
// trees of tables/expr.h; the forms only SQL has are Call nodes whose name
// starts with "__" (see sql_parser.h).

#include "tables/expr.h"
#include "tables/field_def.h"
#include "tables/cursor.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace tables::sql {

// Names of the SQL-only nodes (NodeKind::Call, builtin null).
inline constexpr char16_t k_like[] = u"__LIKE";  // args: value, pattern (% and _)
inline constexpr char16_t k_in_list[] = u"__IN";  // args: value, items...
inline constexpr char16_t k_in_select[] = u"__INSEL";  // args: value; value: subquery number
inline constexpr char16_t k_is_null[] = u"__ISNULL";  // args: value
inline constexpr char16_t k_aggregate[] = u"__AGG";  // path[0]: COUNT SUM AVG MIN MAX; no args: COUNT(*);
    // value: logical DISTINCT

struct Select;

struct SelectItem {
    NodePtr expr;  // null for * and alias.*
    QString star;  // "*" or the alias of alias.*
    QString as;  // AS name, "" when none
};

enum class JoinKind { Comma, Inner, Left, Right, Full };

struct TableRef {
    QString name;  // alias or file path as written
    QString local;  // local alias ("" when none)
    JoinKind join = JoinKind::Comma;
    NodePtr on;
};

struct OrderItem {
    NodePtr expr;  // null when by position
    int position = 0;
    bool desc = false;
};

struct Into {
    enum class Kind { None, Cursor, Table, Array };
    Kind kind = Kind::None;
    NodePtr name;  // a Name node, or an expression written in parentheses
    bool readwrite = false;
};

struct Select {
    bool distinct = false;
    qint64 top = -1;
    std::vector<SelectItem> items;
    std::vector<TableRef> from;
    NodePtr where;
    std::vector<OrderItem> group;  // names or positions
    NodePtr having;
    std::vector<OrderItem> order;
    struct Union {
        bool all = false;
        std::shared_ptr<Select> select;
    };
    std::vector<Union> unions;
    Into into;
};

struct Assignment {
    QString field;
    NodePtr value;
};

struct Statement {
    enum class Kind { Select, Update, Insert, Delete, Create, Alter };
    Kind kind = Kind::Select;
    QString text;

    std::shared_ptr<Select> select;  // Select; Insert ... SELECT
    QString target;  // Update, Insert, Delete, Create, Alter
    std::vector<Assignment> sets;  // Update
    std::vector<TableRef> from;  // Update, Delete
    NodePtr where;  // Update, Delete
    QStringList fields;  // Insert (field list)
    std::vector<NodePtr> values;  // Insert VALUES
    bool cursor = false;  // Create: CURSOR rather than TABLE
    FieldList columns;  // Create
    std::vector<ColumnChange> changes;  // Alter

    std::vector<std::shared_ptr<Select>> subqueries;  // of IN (SELECT ...)
};

}  // namespace tables::sql
