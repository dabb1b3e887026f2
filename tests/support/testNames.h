// Readable, stable and unique GoogleTest names for the rows of a parameter table, made from
// each row's own text instead of its index or its bytes.
#pragma once

#include <cctype>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

/// `text` as a GoogleTest name: every run of characters other than [A-Za-z0-9] becomes one
/// '_', with none at either end; a text with no letter or digit gives "row".
inline std::string testName(std::string_view text) {
    std::string name;
    bool gap = false;
    for (char c : text) {
        // Bytes above 0x7f count as gaps too: isalnum would read them by the current locale.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80 && std::isalnum(byte)) {
            if (gap && !name.empty())
                name += '_';
            name += c;
            gap = false;
        } else {
            gap = true;
        }
    }
    return name.empty() ? std::string("row") : name;
}

/// The texts as test names, in order; a name already taken gets "_2", "_3"... (the first
/// free one), so every name is unique and depends only on the texts and their order.
inline std::vector<std::string> uniqueTestNames(const std::vector<std::string>& texts) {
    std::set<std::string> taken;
    std::vector<std::string> names;
    names.reserve(texts.size());
    for (const std::string& text : texts) {
        std::string name = testName(text);
        for (int n = 2; taken.count(name); n++)
            name = testName(text) + "_" + std::to_string(n);
        taken.insert(name);
        names.push_back(name);
    }
    return names;
}

/// A name generator for INSTANTIATE_TEST_SUITE_P over the table `rows` (the same rows, in
/// the same order, as the instantiation's ValuesIn): row i is named after describe(rows[i]).
template <class Rows, class Describe>
auto rowNames(const Rows& rows, Describe describe) {
    std::vector<std::string> texts;
    for (const auto& row : rows)
        texts.emplace_back(describe(row));
    auto names = std::make_shared<const std::vector<std::string>>(uniqueTestNames(texts));
    return [names](const auto& info) { return names->at(info.index); };
}

/// The same, for rows that have a `name` field.
template <class Rows>
auto rowNames(const Rows& rows) {
    return rowNames(rows, [](const auto& row) { return std::string(row.name); });
}

} // namespace testsupport
