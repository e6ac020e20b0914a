#include "platform/spreadsheet/XlsxFile.h"

#include "platform/automation/AutomationError.h"
#include "platform/core/Exception.h"
#include "platform/core/FailureAdvice.h"
#include "platform/core/ScratchBeside.h"

#include <xlsxwriter.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <optional>

namespace zantoro::spreadsheet {

namespace fs = std::filesystem;
using automation::AutomationError;

namespace {

// The built-in number format "@" (text).
constexpr std::uint8_t kTextFormatIndex = 49;

// What a failure of the writer means for the user. Its file and zip errors
// leave the system's reason in errno (a full disk, a folder that cannot be
// written); its other errors say nothing of the system.
FailureKind KindOf(lxw_error error, int systemError)
{
    switch (error) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
        return FailureKind::OutOfMemory;
    case LXW_ERROR_CREATING_XLSX_FILE:
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE:
        return FailureKindOfErrno(systemError);
    default:
        return FailureKind::None;
    }
}

[[noreturn]] void Fail(const std::string& path, lxw_error error)
{
    const FailureKind kind = KindOf(error, errno);
    throw AutomationError(
        WithFailureAdvice(kind, "文件“" + path + "”", "无法保存文件：" + path + "（" + lxw_strerror(error) + "）"));
}

// A failed file operation beside the target, told as every save failure is:
// the advice for what the user can do, then the system's own text. The
// operation's message already holds advice of its own; it stands alone only
// when the error is none the user can act on.
AutomationError SaveFailure(const std::string& path, const FileOperationError& e)
{
    const FailureKind kind = FailureKindOfErrno(e.ErrorNumber());
    if (kind == FailureKind::None)
        return AutomationError("无法保存文件：" + path + "（" + e.Message() + "）");
    return AutomationError(WithFailureAdvice(kind, "文件“" + path + "”",
                                             "无法保存文件：" + path + "（" + std::strerror(e.ErrorNumber()) + "）"));
}

// Frees a workbook that is never closed (an error before workbook_close).
struct WorkbookDeleter {
    void operator()(lxw_workbook* wb) const { lxw_workbook_free(wb); }
};

// The writer takes C strings; a NUL cannot stand in a cell's XML either, so
// it is left out and the rest of the text is written.
const char* CellText(const std::string& value, std::string& scratch)
{
    if (value.find('\0') == std::string::npos)
        return value.c_str();
    scratch.clear();
    for (char c : value)
        if (c != '\0')
            scratch.push_back(c);
    return scratch.c_str();
}

class SheetWriter {
public:
    SheetWriter(lxw_workbook* wb, const SheetModel& model, const std::string& path)
        : wb_(wb), model_(model), path_(path)
    {
    }

    lxw_worksheet* Write()
    {
        // The library checks the name by its own rules and returns null when it refuses it.
        lxw_worksheet* ws = workbook_add_worksheet(wb_, model_.Name().c_str());
        if (!ws)
            throw AutomationError("无法保存文件：" + path_ + "（工作表名称无效：" + model_.Name() + "）");
        MakeFormats();
        WriteColumns(ws);
        WriteCells(ws);
        // The split counts are already the zero-based position of the first scrolling cell, so
        // nothing is subtracted, unlike the 1-based filter corners below.
        if (model_.panes.frozen && (model_.panes.splitRow > 0 || model_.panes.splitColumn > 0))
            worksheet_freeze_panes(ws, static_cast<lxw_row_t>(model_.panes.splitRow),
                                   static_cast<lxw_col_t>(model_.panes.splitColumn));
        if (const auto& f = model_.autoFilter) {
            const lxw_error err =
                worksheet_autofilter(ws, f->firstRow - 1, f->firstColumn - 1, f->lastRow - 1, f->lastColumn - 1);
            if (err != LXW_NO_ERROR)
                Fail(path_, err);
        }
        return ws;
    }

private:
    void MakeFormats()
    {
        const auto& styles = model_.Styles();
        // Entry 0 stays null, so the default style means "no format" to the library; real formats
        // start at 1.
        formats_.assign(styles.size(), nullptr);
        for (std::size_t i = 1; i < styles.size(); ++i) {
            lxw_format* f = workbook_add_format(wb_);
            if (styles[i].bold)
                format_set_bold(f);
            if (styles[i].wrap)
                format_set_text_wrap(f);
            if (styles[i].numberFormat == "@")
                format_set_num_format_index(f, kTextFormatIndex);
            else if (!styles[i].numberFormat.empty())
                format_set_num_format(f, styles[i].numberFormat.c_str());
            formats_[i] = f;
        }
    }

    // The format object of a cell. A cell of the default style in a column
    // with a style gets an explicit default format, since the writer would
    // otherwise give it the column's.
    lxw_format* CellFormat(StyleId style, int column)
    {
        if (style != 0)
            return formats_[style];
        if (model_.ColumnStyle(column) == 0)
            return nullptr;
        // Made on first need and then shared by the sheet's remaining cells of this sort.
        if (!defaultFormat_)
            defaultFormat_ = workbook_add_format(wb_);
        return defaultFormat_;
    }

    void WriteColumns(lxw_worksheet* ws)
    {
        for (const auto& [column, info] : model_.Columns()) {
            // The library call takes a width and a format together, so a column that only has a
            // style still needs the default width filled in.
            const double width = info.width < 0 ? LXW_DEF_COL_WIDTH : info.width;
            lxw_format* f = info.style != 0 ? formats_[info.style] : nullptr;
            const auto c = static_cast<lxw_col_t>(column - 1);
            const lxw_error err = worksheet_set_column(ws, c, c, width, f);
            if (err != LXW_NO_ERROR)
                Fail(path_, err);
        }
    }

    void WriteCells(lxw_worksheet* ws)
    {
        for (const auto& [row, cells] : model_.Rows()) {
            const auto r = static_cast<lxw_row_t>(row - 1);
            for (std::size_t i = 0; i < cells.size(); ++i) {
                const Cell& cell = cells[i];
                if (cell.kind == CellKind::Absent)
                    continue;
                const int column = static_cast<int>(i) + 1;
                const auto c = static_cast<lxw_col_t>(i);
                lxw_format* f = CellFormat(cell.style, column);
                lxw_error err = LXW_NO_ERROR;
                switch (cell.kind) {
                case CellKind::Text:
                    err = worksheet_write_string(ws, r, c, CellText(cell.value, text_), f);
                    break;
                case CellKind::Number: {
                    double v = 0;
                    std::from_chars(cell.value.data(), cell.value.data() + cell.value.size(), v);
                    err = worksheet_write_number(ws, r, c, v, f);
                    break;
                }
                case CellKind::Boolean:
                    err = worksheet_write_boolean(ws, r, c, cell.value == "1", f);
                    break;
                default:
                    if (f)
                        err = worksheet_write_blank(ws, r, c, f);
                    break;
                }
                if (err != LXW_NO_ERROR)
                    Fail(path_, err);
            }
        }
    }

    lxw_workbook* wb_;
    const SheetModel& model_;
    const std::string& path_;
    std::vector<lxw_format*> formats_;
    lxw_format* defaultFormat_ = nullptr;
    std::string text_;
};

} // namespace

void WriteXlsx(const std::vector<const SheetModel*>& sheets, std::size_t activeSheet, const std::string& path)
{
    const fs::path target(path);
    fs::path folder = target.parent_path();
    if (folder.empty())
        folder = ".";
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        throw AutomationError("无法保存文件，文件夹不存在：" + folder.string());
    if (fs::is_directory(target, ec))
        throw AutomationError("无法保存文件，已有同名文件夹：" + path);

    // Written inside a private folder beside the target, under the target's
    // own name (so a killed run's finished file tells where it belonged),
    // then renamed into place: nothing ever opens a name in the user's
    // folder, where a link may wait.
    std::optional<ScratchBeside> scratch;
    try {
        scratch.emplace(path);
    } catch (const FileOperationError& e) {
        throw SaveFailure(path, e);
    }
    const std::string temp = scratch->Inside(target.filename().string());
    // Rows stream to disk as they are written and strings go inline, which
    // keeps a large sheet's save cheap in memory. That mode needs rows in
    // ascending order and cells in ascending columns within a row, which is
    // the order the model holds them in.
    lxw_workbook_options options{};
    options.constant_memory = 1;
    std::unique_ptr<lxw_workbook, WorkbookDeleter> wb(workbook_new_opt(temp.c_str(), &options));
    if (!wb)
        throw AutomationError("无法保存文件：" + path);

    std::vector<lxw_worksheet*> written;
    written.reserve(sheets.size());
    for (const SheetModel* sheet : sheets)
        written.push_back(SheetWriter(wb.get(), *sheet, path).Write());
    if (activeSheet < written.size())
        worksheet_activate(written[activeSheet]);

    const lxw_error err = workbook_close(wb.release());
    if (err != LXW_NO_ERROR)
        Fail(path, err);
    try {
        scratch->MoveOver(temp, path);
    } catch (const FileOperationError& e) {
        throw SaveFailure(path, e);
    }
}

} // namespace zantoro::spreadsheet
