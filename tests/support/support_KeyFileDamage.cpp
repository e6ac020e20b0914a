/*
 * Supplies a fixed table of ways to spoil a key file, pairing the function that changes the file
 * on disk with the kind and message expected afterwards.
 */
#include "support/support_KeyFileDamage.h"

#include <filesystem>
#include <fstream>

namespace zantoro::test {

const std::vector<KeyFileDamage>& KeyFileDamages()
{
    // The key file must exist beforehand, since resize_file throws without one. Appending keeps
    // the old bytes in front; the last case opens without app, which empties the file first.
    static const std::vector<KeyFileDamage> damages = {
        {"missing", KeyFileDamage::Missing, "本机密钥文件不存在",
         [](const std::string& f) { std::filesystem::remove(f); }},
        {"truncated", KeyFileDamage::Damaged, "本机密钥文件已损坏",
         [](const std::string& f) { std::filesystem::resize_file(f, 10); }},
        {"corrupt, longer", KeyFileDamage::Damaged, "本机密钥文件已损坏",
         [](const std::string& f) { std::ofstream(f, std::ios::binary | std::ios::app) << "garbage"; }},
        {"corrupt, a key's size", KeyFileDamage::Foreign, "密钥与本机密钥文件不匹配",
         [](const std::string& f) { std::ofstream(f, std::ios::binary) << std::string(32, 'k'); }},
    };
    return damages;
}

} // namespace zantoro::test
