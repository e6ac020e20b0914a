#include "office/WorkBook.h"

#include "office/WorkSheet.h"
#include "platform/core/Exception.h"
#include "store/logger.h"

namespace zantoro {

std::unique_ptr<TWorkSheet> TWorkBook::GetSheet(int Index)
{
    try {
        automation::Variant sheet = Book.Get("Worksheets").Get("Item", {Index});
        if (!sheet.IsObject())
            throw Exception("未得到工作表对象");
        return std::make_unique<TWorkSheet>(sheet);
    } catch (const std::exception& e) {
        Log("获取工作表失败：" + std::string(e.what()));
        return nullptr;
    }
}

std::unique_ptr<TWorkSheet> TWorkBook::AddSheetAfter(const TWorkSheet& after)
{
    automation::Variant sheet = Book.Get("Worksheets").Call("Add", {automation::Variant::Omitted(), after.GetSheet()});
    if (!sheet.IsObject())
        throw Exception("未得到工作表对象");
    return std::make_unique<TWorkSheet>(sheet);
}

std::optional<std::string> TWorkBook::SaveAs(const std::string& Path)
{
    // The path is used as given: square brackets and every other character
    // are valid in file and folder names here, so the file lands exactly
    // where the caller built its name.
    TLogger::Debug("保存到：" + Path);
    try {
        Book.Call("SaveAs", {Path});
        return Path;
    } catch (const std::exception& e) {
        LogError("保存工作簿失败：" + std::string(e.what()));
        return std::nullopt;
    }
}

void TWorkBook::Close()
{
    try {
        Book.Call("Close", {false});
    } catch (const std::exception& e) {
        Log("关闭工作簿失败：" + std::string(e.what()));
    }
}

} // namespace zantoro
