#pragma once
// A value of the table engine and the variable store.

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

namespace core {

class ValueArray;

class Value {
public:
    enum class Kind : std::uint8_t {
        Null,
        Logical,
        Number,
        Integer,
        Currency,
        Character,
        Date,
        DateTime,
        Binary,
        Array,
        Object
    };

    Value() = default;  // null of unknown type

    static Value null(char type_letter = 'U');
    static Value logical(bool b);
    // width/decimals -1: not known (a computed number).
    static Value number(double d, int width = -1, int decimals = -1);
    static Value integer(qint64 i);
    static Value currency(double amount);  // rounded to 4 decimals
    static Value currency_units(qint64 ten_thousandths);
    static Value text(const QString& s);
    static Value memo(const QString& s);  // character value of type letter M
    static Value date(const QDate& d);  // invalid QDate gives the empty date
    static Value date_jd(qint64 julian_day);  // 0 is the empty date
    static Value empty_date() { return date_jd(0); }
    static Value datetime(const QDateTime& dt);  // invalid gives the empty date-time
    static Value datetime_ms(qint64 ms);  // ms since the julian epoch; 0 is empty
    static Value empty_datetime() { return datetime_ms(0); }
    static Value binary(const QByteArray& b, char type_letter = 'G');
    static Value array(std::shared_ptr<ValueArray> a);
    static Value object(QObject* o);

    Kind kind() const { return kind_; }
    bool is_null() const { return kind_ == Kind::Null; }
    bool is_text() const { return kind_ == Kind::Character; }
    bool is_numeric() const { return kind_ == Kind::Number || kind_ == Kind::Integer || kind_ == Kind::Currency; }
    bool is_memo() const { return kind_ == Kind::Character && letter_ == 'M'; }

    // The engine's type letter: C M N I Y D T L G W ... For a typed null the
    // letter it was made with; VARTYPE of a null is X (see vartype()).
    char type_letter() const;
    char vartype() const;  // as VARTYPE: memo counts as C, null gives X

    bool as_bool() const;  // logical; false for anything else
    double as_double() const;  // numbers of any kind; 0 otherwise
    qint64 as_int() const;  // truncated toward zero
    qint64 currency_units() const;  // currency in 1/10000
    const QString& as_string() const;  // character values; empty otherwise
    qint64 julian_day() const;  // dates (0 = empty) and the date part of date-times
    qint64 datetime_ms() const;  // date-times (0 = empty); dates at midnight
    bool is_empty_date() const;  // empty date or empty date-time
    QDate as_qdate() const;  // invalid for the empty date
    QDateTime as_qdatetime() const;  // invalid for the empty date-time
    const QByteArray& as_bytes() const;
    std::shared_ptr<ValueArray> as_array() const;
    QObject* as_object() const;  // null once the object is gone

    int width() const { return width_; }
    int decimals() const { return decimals_; }
    void set_width(int w, int d) {
        width_ = static_cast<qint16>(w);
        decimals_ = static_cast<qint16>(d);
    }

    // Plain equality of kind and content (not the engine's comparison rules).
    bool same_as(const Value& o) const;
    // Readable form for test output and logs.
    QString debug() const;

    static constexpr qint64 ms_per_day = 86400000;

private:
    using Store = std::variant<std::monostate, bool, double, qint64, QString, QByteArray, std::shared_ptr<ValueArray>,
                               QPointer<QObject>>;
    Store v_;
    Kind kind_ = Kind::Null;
    char letter_ = 'U';
    qint16 width_ = -1;
    qint16 decimals_ = -1;
};

// 1- or 2-D array, 1-based, as the platform's arrays.
class ValueArray {
public:
    ValueArray(int rows = 1, int cols = 0);  // cols 0: one-dimensional
    int rows() const { return rows_; }
    int cols() const { return cols_; }
    int size() const { return static_cast<int>(items_.size()); }
    bool two_d() const { return cols_ > 0; }
    Value& at(int i);  // 1-based element number
    const Value& at(int i) const;
    Value& at(int r, int c);  // 1-based row and column
    const Value& at(int r, int c) const;
    void resize(int rows, int cols = 0);  // keeps elements in element order
    void insert_row(int r);  // before row r (1-D: element r)
    void delete_row(int r);  // row r removed, a blank row at the end
    int find(const Value& v) const;  // element number or 0
    std::shared_ptr<ValueArray> deep_copy() const;

private:
    int rows_, cols_;
    std::vector<Value> items_;
};

}  // namespace core
