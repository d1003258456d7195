/*
 * Implements a tagged value and the 1-based array built from it. The static makers set kind_,
 * letter_ and the variant v_ together, and the accessors test kind_ before std::get, so asking for
 * the wrong kind gives a neutral result instead of an exception. Integer, Currency, Date and
 * DateTime all store a qint64, which only kind_ tells apart. ValueArray keeps its elements row by
 * row in one flat vector, and its size always follows from the rows and columns.
 */
#include "core/value.h"

#include <cmath>
#include <stdexcept>

namespace core {

namespace {
// as_string and as_bytes return references, so the empty result must be an object that outlives
// the call.
const QString k_empty_string;
const QByteArray k_empty_bytes;
constexpr qint64 k_qdate_offset = 0;  // QDate::toJulianDay is the julian day number
}  // namespace

// Only the letter is set; kind_ stays Null and the variant stays empty.
Value Value::null(char type_letter) {
    Value v;
    v.letter_ = type_letter;
    return v;
}

Value Value::logical(bool b) {
    Value v;
    v.kind_ = Kind::Logical;
    v.letter_ = 'L';
    v.v_ = b;
    return v;
}

Value Value::number(double d, int width, int decimals) {
    Value v;
    v.kind_ = Kind::Number;
    v.letter_ = 'N';
    v.v_ = d;
    v.width_ = static_cast<qint16>(width);
    v.decimals_ = static_cast<qint16>(decimals);
    return v;
}

Value Value::integer(qint64 i) {
    Value v;
    v.kind_ = Kind::Integer;
    v.letter_ = 'I';
    v.v_ = i;
    return v;
}

// Stored as whole ten-thousandths, halves rounded away from zero: 1.23456 becomes 12346 units,
// that is 1.2346.
Value Value::currency(double amount) { return currency_units(static_cast<qint64>(std::llround(amount * 10000.0))); }

Value Value::currency_units(qint64 u) {
    Value v;
    v.kind_ = Kind::Currency;
    v.letter_ = 'Y';
    v.v_ = u;
    v.decimals_ = 4;
    return v;
}

Value Value::text(const QString& s) {
    Value v;
    v.kind_ = Kind::Character;
    v.letter_ = 'C';
    v.v_ = s;
    return v;
}

Value Value::memo(const QString& s) {
    Value v = text(s);
    // The kind stays Character, so memo text is read and compared like other text; the letter
    // alone marks it.
    v.letter_ = 'M';
    return v;
}

Value Value::date(const QDate& d) { return date_jd(d.isValid() ? d.toJulianDay() + k_qdate_offset : 0); }

Value Value::date_jd(qint64 jd) {
    Value v;
    v.kind_ = Kind::Date;
    v.letter_ = 'D';
    v.v_ = jd;
    return v;
}

Value Value::datetime(const QDateTime& dt) {
    if (!dt.isValid()) return datetime_ms(0);
    // Day number times the milliseconds of a day, plus the time of day; midnight of 1 January
    // 2000, day 2451545, is 211813488000000. Date and time are taken as they read, with no time
    // zone conversion.
    return datetime_ms(dt.date().toJulianDay() * ms_per_day + dt.time().msecsSinceStartOfDay());
}

Value Value::datetime_ms(qint64 ms) {
    Value v;
    v.kind_ = Kind::DateTime;
    v.letter_ = 'T';
    v.v_ = ms;
    return v;
}

Value Value::binary(const QByteArray& b, char type_letter) {
    Value v;
    v.kind_ = Kind::Binary;
    v.letter_ = type_letter;
    v.v_ = b;
    return v;
}

// The array is shared, not copied: copies of this value refer to the same ValueArray, and a change
// through one shows in the others.
Value Value::array(std::shared_ptr<ValueArray> a) {
    Value v;
    v.kind_ = Kind::Array;
    v.letter_ = 'A';
    v.v_ = std::move(a);
    return v;
}

Value Value::object(QObject* o) {
    Value v;
    v.kind_ = Kind::Object;
    v.letter_ = 'O';
    // QPointer does not own the object and turns null when it is destroyed, so the value may
    // outlive it.
    v.v_ = QPointer<QObject>(o);
    return v;
}

char Value::type_letter() const {
    // An object that is gone reports X, like a null in vartype(), although kind_ is still Object.
    if (kind_ == Kind::Object && !as_object()) return 'X';
    return letter_;
}

char Value::vartype() const {
    switch (kind_) {
        case Kind::Null: return 'X';
        // Fixed here because letter_ is M for a memo.
        case Kind::Character: return 'C';
        case Kind::Number: return 'N';
        case Kind::Object: return as_object() ? 'O' : 'X';
        default: return letter_;
    }
}

bool Value::as_bool() const {
    if (kind_ == Kind::Logical) return std::get<bool>(v_);
    return false;
}

double Value::as_double() const {
    switch (kind_) {
        case Kind::Number: return std::get<double>(v_);
        case Kind::Integer: return static_cast<double>(std::get<qint64>(v_));
        case Kind::Currency: return static_cast<double>(std::get<qint64>(v_)) / 10000.0;
        default: return 0.0;
    }
}

qint64 Value::as_int() const {
    switch (kind_) {
        case Kind::Number: return static_cast<qint64>(std::trunc(std::get<double>(v_)));
        case Kind::Integer: return std::get<qint64>(v_);
        // Integer division also cuts toward zero: -15000 units, or -1.5, gives -1.
        case Kind::Currency: return std::get<qint64>(v_) / 10000;
        default: return 0;
    }
}

qint64 Value::currency_units() const {
    if (kind_ == Kind::Currency) return std::get<qint64>(v_);
    // Other numbers are converted with the same rounding as currency(); values that are not
    // numbers give 0.
    return static_cast<qint64>(std::llround(as_double() * 10000.0));
}

const QString& Value::as_string() const {
    if (kind_ == Kind::Character) return std::get<QString>(v_);
    return k_empty_string;
}

qint64 Value::julian_day() const {
    if (kind_ == Kind::Date) return std::get<qint64>(v_);
    // Whole days only; the time of day is cut off by the division.
    if (kind_ == Kind::DateTime) return std::get<qint64>(v_) / ms_per_day;
    return 0;
}

qint64 Value::datetime_ms() const {
    if (kind_ == Kind::DateTime) return std::get<qint64>(v_);
    // The empty date, 0, stays 0 and so becomes the empty date-time.
    if (kind_ == Kind::Date) return std::get<qint64>(v_) * ms_per_day;
    return 0;
}

bool Value::is_empty_date() const {
    // The kind is tested first, as std::get would throw on a value that holds no qint64. A null is
    // not an empty date.
    return (kind_ == Kind::Date || kind_ == Kind::DateTime) && std::get<qint64>(v_) == 0;
}

QDate Value::as_qdate() const {
    qint64 jd = julian_day();
    return jd == 0 ? QDate() : QDate::fromJulianDay(jd);
}

QDateTime Value::as_qdatetime() const {
    qint64 ms = datetime_ms();
    if (ms == 0) return QDateTime();
    // The quotient is the day and the remainder the time of day, the reverse of datetime().
    return QDateTime(QDate::fromJulianDay(ms / ms_per_day),
                     QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms % ms_per_day)));
}

const QByteArray& Value::as_bytes() const {
    if (kind_ == Kind::Binary) return std::get<QByteArray>(v_);
    return k_empty_bytes;
}

std::shared_ptr<ValueArray> Value::as_array() const {
    if (kind_ == Kind::Array) return std::get<std::shared_ptr<ValueArray>>(v_);
    return nullptr;
}

QObject* Value::as_object() const {
    if (kind_ == Kind::Object) return std::get<QPointer<QObject>>(v_).data();
    return nullptr;
}

// Kinds must match, so the integer 1 and the number 1.0 differ. Type letter, width and decimals
// are ignored: memo text equals the same plain text, and nulls of different letters are equal.
bool Value::same_as(const Value& o) const {
    if (kind_ != o.kind_) return false;
    switch (kind_) {
        case Kind::Null: return true;
        case Kind::Logical: return as_bool() == o.as_bool();
        case Kind::Number: return as_double() == o.as_double();
        case Kind::Integer:
        case Kind::Currency:
        case Kind::Date:
        case Kind::DateTime: return std::get<qint64>(v_) == std::get<qint64>(o.v_);
        case Kind::Character: return as_string() == o.as_string();
        case Kind::Binary: return as_bytes() == o.as_bytes();
        // Compared by identity: two arrays with equal elements are different unless they are the
        // same ValueArray.
        case Kind::Array: return as_array() == o.as_array();
        // Two values whose objects are both gone compare equal, since both pointers are null.
        case Kind::Object: return as_object() == o.as_object();
    }
    return false;
}

QString Value::debug() const {
    switch (kind_) {
        case Kind::Null: return QStringLiteral(".NULL.");
        case Kind::Logical: return as_bool() ? QStringLiteral(".T.") : QStringLiteral(".F.");
        // 17 significant digits are enough to tell any two doubles apart.
        case Kind::Number: return QString::number(as_double(), 'g', 17);
        case Kind::Integer: return QString::number(as_int());
        case Kind::Currency: return QString::number(as_double(), 'f', 4);
        case Kind::Character: return QLatin1Char('"') + as_string() + QLatin1Char('"');
        case Kind::Date: return is_empty_date() ? QStringLiteral("{}") : as_qdate().toString(Qt::ISODate);
        case Kind::DateTime: return is_empty_date() ? QStringLiteral("{/:}") : as_qdatetime().toString(Qt::ISODate);
        case Kind::Binary: return QStringLiteral("<binary %1>").arg(as_bytes().size());
        case Kind::Array: return QStringLiteral("<array>");
        case Kind::Object: return as_object() ? QStringLiteral("<object>") : QStringLiteral("<no object>");
    }
    return {};
}

// ---- ValueArray ----

ValueArray::ValueArray(int rows, int cols) : rows_(rows < 1 ? 1 : rows), cols_(cols < 0 ? 0 : cols) {
    // One-dimensional arrays keep cols_ at 0 but are stored as one column, hence the 1 in its
    // place here and below. Elements start as .F.
    items_.assign(static_cast<size_t>(rows_ * (cols_ ? cols_ : 1)), Value::logical(false));
}

// Works on two-dimensional arrays too, counting along the rows.
Value& ValueArray::at(int i) {
    if (i < 1 || i > size()) throw std::out_of_range("array subscript");
    return items_[static_cast<size_t>(i - 1)];
}

// Dropping const is harmless, as the shared body changes nothing.
const Value& ValueArray::at(int i) const { return const_cast<ValueArray*>(this)->at(i); }

Value& ValueArray::at(int r, int c) {
    int cols = cols_ ? cols_ : 1;
    if (r < 1 || r > rows_ || c < 1 || c > cols) throw std::out_of_range("array subscript");
    // With 4 columns, row 2 and column 3 give index 6, which is element number 7.
    return items_[static_cast<size_t>((r - 1) * cols + (c - 1))];
}

const Value& ValueArray::at(int r, int c) const { return const_cast<ValueArray*>(this)->at(r, c); }

void ValueArray::resize(int rows, int cols) {
    rows_ = rows < 1 ? 1 : rows;
    cols_ = cols < 0 ? 0 : cols;
    // Elements keep their number, not their row and column: going from 2 x 3 to 3 x 2, element 4
    // moves from (2,1) to (2,2). Added ones are .F., and those past the new size are lost.
    items_.resize(static_cast<size_t>(rows_ * (cols_ ? cols_ : 1)), Value::logical(false));
}

void ValueArray::insert_row(int r) {
    int cols = cols_ ? cols_ : 1;
    if (r < 1 || r > rows_) throw std::out_of_range("array subscript");
    // The platform's AINS: the last row falls off, the new row is .F.
    items_.insert(items_.begin() + (r - 1) * cols, static_cast<size_t>(cols), Value::logical(false));
    // Cuts off the row pushed past the end, so rows_ stays true.
    items_.resize(static_cast<size_t>(rows_ * cols));
}

void ValueArray::delete_row(int r) {
    int cols = cols_ ? cols_ : 1;
    if (r < 1 || r > rows_) throw std::out_of_range("array subscript");
    items_.erase(items_.begin() + (r - 1) * cols, items_.begin() + r * cols);
    // Refills what the erase removed; the element count must remain rows times columns.
    items_.insert(items_.end(), static_cast<size_t>(cols), Value::logical(false));
}

// Returns the first match in element order, by the rules of same_as: an integer 5 does not find a
// number 5.
int ValueArray::find(const Value& v) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].same_as(v)) return static_cast<int>(i + 1);
    return 0;
}

std::shared_ptr<ValueArray> ValueArray::deep_copy() const {
    // Copies the element vector, so changing an element of the copy leaves this array alone. An
    // element that itself holds an array copies only the shared pointer.
    auto a = std::make_shared<ValueArray>(*this);
    return a;
}

}  // namespace core
