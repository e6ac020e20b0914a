#pragma once

#include "platform/core/Exception.h"

#include <QVariant>

#include <cstdint>
#include <functional>
#include <string>

namespace zantoro::db {

class Dataset;

// Error of the dataset layer: a field that does not exist, a write outside
// edit mode, an unsupported filter text, a value of the wrong kind.
class DatasetError : public Exception {
public:
    using Exception::Exception;
    std::string ClassName() const override { return "EDatabaseError"; }
};

// Field types. The order is the conventional one of data-aware widget
// libraries, so that ranges such as "ftString through ftBytes" mean the same.
enum FieldType {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftDate,
    ftTime,
    ftDateTime,
    ftBytes,
    ftVarBytes,
    ftAutoInc,
    ftBlob,
    ftMemo,
    ftGraphic,
    ftFmtMemo,
    ftFixedChar,
    ftWideString,
    ftLargeint,
    ftGuid,
    ftTimeStamp,
    ftFMTBcd,
    ftFixedWideChar,
    ftWideMemo,
};

enum class FieldKind { Data, Calculated };

bool IsIntegerType(FieldType t);
bool IsFloatType(FieldType t);
bool IsTextType(FieldType t); // strings and memos
bool IsMemoType(FieldType t); // ftMemo, ftFmtMemo, ftWideMemo
bool IsDateTimeType(FieldType t);

// One column of a dataset. The field itself holds no value: every accessor
// reads or writes the dataset's active record (the cursor's record, the edit
// buffer while editing, or the record being filtered or calculated).
// Text crosses this interface as UTF-8.
class Field {
public:
    // Display-text hook: fills text for the active record. displayText is true
    // for what a grid shows, false for the editable text.
    using GetTextHandler = std::function<void(Field& sender, std::string& text, bool displayText)>;

    Field(Dataset& dataset, std::string name, FieldType type, int size, FieldKind kind);
    Field(const Field&) = delete;
    Field& operator=(const Field&) = delete;

    Dataset& DataSet() const { return dataset_; }
    const std::string& FieldName() const { return name_; }
    FieldType DataType() const { return type_; }
    int Size() const { return size_; }
    FieldKind Kind() const { return kind_; }
    bool Calculated() const { return kind_ == FieldKind::Calculated; }
    // Position among the dataset's fields, from 0.
    int Index() const { return index_; }

    bool Visible = true;
    bool ReadOnly = false;
    // The caption a grid gives the field's column by default.
    const std::string& DisplayLabel() const { return name_; }

    GetTextHandler OnGetText;

    QVariant Value() const;
    // Converts to the field's type; a null QVariant clears. Throws DatasetError
    // outside edit/insert mode, for a read-only field or a value that does not
    // convert.
    void SetValue(const QVariant& value);

    bool IsNull() const;
    void Clear() { SetValue(QVariant()); }

    // Text form: empty for null, "True"/"False" for Booleans, integers in
    // decimal, floats with up to 15 significant digits.
    std::string AsString() const;
    void SetAsString(const std::string& text);
    // Null reads as 0 / false; a text that is not a number reads as 0.
    std::int32_t AsInteger() const;
    void SetAsInteger(std::int32_t v) { SetValue(QVariant(static_cast<qlonglong>(v))); }
    std::int64_t AsLargeInt() const;
    void SetAsLargeInt(std::int64_t v) { SetValue(QVariant(static_cast<qlonglong>(v))); }
    bool AsBoolean() const;
    void SetAsBoolean(bool v) { SetValue(QVariant(v)); }
    double AsFloat() const;

    // What a grid shows: the get-text hook's result when there is one, else
    // AsString.
    std::string DisplayText() const;
    std::string Text() const;

    // Converts a value to the representation the field stores (QString for
    // text, qlonglong for integers, bool, double). Throws DatasetError.
    QVariant Coerce(const QVariant& value) const;

private:
    friend class Dataset;
    std::string TextFor(bool displayText) const;

    Dataset& dataset_;
    std::string name_;
    FieldType type_;
    int size_;
    FieldKind kind_;
    int index_ = -1;
};

// Text form of a stored cell value, as Field::AsString gives it.
std::string VariantToText(const QVariant& v);

} // namespace zantoro::db
