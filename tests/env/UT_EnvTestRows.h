// The rows of the environment variable tables as listed in env_variable_rows.txt, for tests that
// check the tables and the environment control against them.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

struct ut_EnvTestRow
{
    std::string kind; ///< "bool", "int", "float" or "string"
    std::string name;
    int32_t index = 0;
    std::string defaultText; ///< as written: a number, "-" (none), "?" (chosen), "\"text\""
    std::string minText;
    std::string maxText;
    std::string alias; ///< "-" for none

    bool hasDefault() const { return defaultText != "?"; }
    bool hasBounds() const { return minText != "?" && minText != "-"; }
    const char* aliasOrNull() const { return alias == "-" ? nullptr : alias.c_str(); }
};

/// A number as written in the file: a trailing f marks the nearest float of the decimal.
inline double utEnvTestNumber(const std::string& text)
{
    if (!text.empty() && text.back() == 'f')
        return static_cast<double>(std::strtof(text.c_str(), nullptr));
    return std::strtod(text.c_str(), nullptr);
}

/// A string default as written: nullopt for "-" (no default), else the text between the quotes.
inline std::optional<std::string> utEnvTestString(const std::string& text)
{
    if (text == "-")
        return std::nullopt;
    if (text.size() < 2 || text.front() != '"' || text.back() != '"')
        throw std::runtime_error("bad string default: " + text);
    return text.substr(1, text.size() - 2);
}

/// Every row of the file, the four tables one after the other, each in its row order.
inline const std::vector<ut_EnvTestRow>& utEnvTestRows()
{
    static const std::vector<ut_EnvTestRow> theRows = []
    {
        std::vector<ut_EnvTestRow> rows;
        std::ifstream file(QUILLON_TEST_SOURCE_DIR "/env_variable_rows.txt");
        if (!file)
            throw std::runtime_error("cannot read env_variable_rows.txt");
        std::string line;
        while (std::getline(file, line))
        {
            if (line.empty() || line[0] == '#')
                continue;
            std::istringstream fields(line);
            ut_EnvTestRow row;
            std::string index;
            std::getline(fields, row.kind, '\t');
            std::getline(fields, row.name, '\t');
            std::getline(fields, index, '\t');
            std::getline(fields, row.defaultText, '\t');
            std::getline(fields, row.minText, '\t');
            std::getline(fields, row.maxText, '\t');
            std::getline(fields, row.alias, '\t');
            row.index = std::stoi(index);
            rows.push_back(row);
        }
        return rows;
    }();
    return theRows;
}

/// The rows of one kind, in row order.
inline std::vector<ut_EnvTestRow> utEnvTestRows(const std::string& kind)
{
    std::vector<ut_EnvTestRow> rows;
    for (const ut_EnvTestRow& row : utEnvTestRows())
        if (row.kind == kind)
            rows.push_back(row);
    return rows;
}
