/*
 * Converts the cell values of a dataset column between QVariant, text, numbers and Booleans. Reads
 * go through Value to the dataset's ReadField, and each accessor then turns the variant into its
 * own type; writes end in SetValue and the dataset's WriteField. The numeric and Boolean readers
 * are lenient and fall back to zero or false, while Coerce throws DatasetError for a value that
 * the field type refuses. VariantToText supplies the text for AsString, for Coerce's messages and
 * for values coerced into text fields.
 */
#include "platform/db/Field.h"

#include "platform/db/Dataset.h"

#include <QDateTime>
#include <QString>

#include <cmath>

namespace zantoro::db {

bool IsIntegerType(FieldType t)
{
    return t == ftSmallint || t == ftInteger || t == ftWord || t == ftAutoInc || t == ftLargeint;
}

bool IsFloatType(FieldType t)
{
    return t == ftFloat || t == ftCurrency || t == ftBCD || t == ftFMTBcd;
}

bool IsMemoType(FieldType t)
{
    return t == ftMemo || t == ftFmtMemo || t == ftWideMemo;
}

bool IsTextType(FieldType t)
{
    return t == ftString || t == ftFixedChar || t == ftWideString || t == ftFixedWideChar || t == ftGuid ||
           IsMemoType(t);
}

bool IsDateTimeType(FieldType t)
{
    return t == ftDate || t == ftTime || t == ftDateTime || t == ftTimeStamp;
}

std::string VariantToText(const QVariant& v)
{
    if (v.isNull() || !v.isValid())
        return {};
    switch (v.typeId()) {
    // Booleans need their own case, because QVariant's text form is lower-case "true" and "false".
    case QMetaType::Bool:
        return v.toBool() ? "True" : "False";
    case QMetaType::Double:
        return QString::number(v.toDouble(), 'g', 15).toStdString();
    case QMetaType::QDateTime:
        // Coerce tries this same pattern first, so the text can be written back; milliseconds are
        // dropped.
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
    case QMetaType::QByteArray:
        return v.toByteArray().toStdString();
    default:
        return v.toString().toStdString();
    }
}

Field::Field(Dataset& dataset, std::string name, FieldType type, int size, FieldKind kind)
    : dataset_(dataset), name_(std::move(name)), type_(type), size_(size), kind_(kind)
{
}

QVariant Field::Value() const
{
    return dataset_.ReadField(*this);
}

void Field::SetValue(const QVariant& value)
{
    dataset_.WriteField(*this, value);
}

bool Field::IsNull() const
{
    QVariant v = Value();
    return v.isNull() || !v.isValid();
}

std::string Field::AsString() const
{
    return VariantToText(Value());
}

void Field::SetAsString(const std::string& text)
{
    // Coerce refuses empty text for numbers, Booleans and dates, so for these it means null. A
    // text field passes the empty string on as a value of its own.
    if (text.empty() && !IsTextType(type_)) {
        Clear();
        return;
    }
    SetValue(QVariant(QString::fromStdString(text)));
}

std::int64_t Field::AsLargeInt() const
{
    QVariant v = Value();
    if (v.isNull())
        return 0;
    // Truncates explicitly, so 2.7 gives 2 and -2.7 gives -2.
    if (v.typeId() == QMetaType::Double)
        return static_cast<std::int64_t>(std::trunc(v.toDouble()));
    bool ok = false;
    qlonglong n = v.toLongLong(&ok);
    return ok ? n : 0;
}

std::int32_t Field::AsInteger() const
{
    return static_cast<std::int32_t>(AsLargeInt());
}

bool Field::AsBoolean() const
{
    QVariant v = Value();
    if (v.isNull())
        return false;
    // QVariant would read most non-empty text as true, "no" included. Here only the listed words
    // count, after trimming and lower-casing, and other text is false.
    if (v.typeId() == QMetaType::QString) {
        QString s = v.toString().trimmed().toLower();
        return s == u"true" || s == u"1" || s == u"t" || s == u"yes";
    }
    return v.toBool();
}

double Field::AsFloat() const
{
    QVariant v = Value();
    if (v.isNull())
        return 0.0;
    bool ok = false;
    double d = v.toDouble(&ok);
    return ok ? d : 0.0;
}

std::string Field::TextFor(bool displayText) const
{
    std::string text = AsString();
    if (OnGetText) {
        // Calls a copy, so a handler that replaces OnGetText does not destroy the function while
        // it runs. The text already holds AsString's result, which stands if the handler leaves it
        // alone.
        GetTextHandler hook = OnGetText;
        hook(const_cast<Field&>(*this), text, displayText);
    }
    return text;
}

std::string Field::DisplayText() const
{
    return TextFor(true);
}

std::string Field::Text() const
{
    return TextFor(false);
}

QVariant Field::Coerce(const QVariant& value) const
{
    if (value.isNull() || !value.isValid())
        return QVariant();
    // Never returns; the QVariant return type only lets callers write it in a return statement.
    auto fail = [&](const char* what) -> QVariant {
        throw DatasetError("“" + VariantToText(value) + "”不是字段“" + name_ + "”的有效" + what);
    };
    if (IsIntegerType(type_)) {
        if (value.typeId() == QMetaType::Double) {
            double d = value.toDouble();
            // Whole doubles pass, so 3.0 becomes 3 while 3.5 throws. NaN throws too, since it is
            // unequal to itself.
            if (d != std::trunc(d))
                return fail("整数值");
            return QVariant(static_cast<qlonglong>(d));
        }
        bool ok = false;
        // Text is trimmed before parsing: " 42 " gives 42, while "4.2" and empty text fail.
        qlonglong n =
            value.typeId() == QMetaType::QString ? value.toString().trimmed().toLongLong(&ok) : value.toLongLong(&ok);
        if (!ok)
            return fail("整数值");
        return QVariant(n);
    }
    if (IsFloatType(type_)) {
        bool ok = false;
        double d =
            value.typeId() == QMetaType::QString ? value.toString().trimmed().toDouble(&ok) : value.toDouble(&ok);
        if (!ok)
            return fail("数值");
        return QVariant(d);
    }
    if (type_ == ftBoolean) {
        // Narrower than AsBoolean: text outside these six words throws, "yes" included, instead of
        // becoming false.
        if (value.typeId() == QMetaType::QString) {
            QString s = value.toString().trimmed().toLower();
            if (s == u"true" || s == u"1" || s == u"t")
                return QVariant(true);
            if (s == u"false" || s == u"0" || s == u"f")
                return QVariant(false);
            return fail("布尔值");
        }
        return QVariant(value.toBool());
    }
    if (IsDateTimeType(type_)) {
        if (value.typeId() == QMetaType::QDateTime)
            return value;
        // Text in VariantToText's form is tried first, then ISO text, for instance with a T
        // between date and time.
        QDateTime dt = QDateTime::fromString(value.toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!dt.isValid())
            dt = QDateTime::fromString(value.toString(), Qt::ISODate);
        if (!dt.isValid())
            return fail("日期时间值");
        return QVariant(dt);
    }
    if (type_ == ftBlob || type_ == ftBytes || type_ == ftVarBytes || type_ == ftGraphic)
        return QVariant(value.toByteArray());
    // Text types keep the text as given (no truncation to Size: the size is a
    // display hint here, and cutting would lose data).
    if (value.typeId() == QMetaType::QByteArray)
        return QVariant(QString::fromUtf8(value.toByteArray()));
    // Other kinds take their usual text form, so true becomes "True" and 1.50 becomes "1.5".
    return QVariant(QString::fromStdString(VariantToText(value)));
}

} // namespace zantoro::db
