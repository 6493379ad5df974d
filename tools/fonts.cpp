/*
 * Copies font files named in a tab-separated list into a folder. It returns one message for each
 * line that cannot be used or copied, and carries on with the next line. An empty result means
 * every listed font was copied.
 */
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "tools/assets.h"

namespace {

// Consecutive tabs give empty fields, but a trailing tab adds none because the last getline finds
// nothing to read.
std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream in(line);
    std::string field;
    while (std::getline(in, field, '\t')) fields.push_back(field);
    return fields;
}

}  // namespace

std::vector<std::string> CopyFonts(const std::string& listPath, const std::string& folder) {
    std::ifstream list(listPath);
    if (!list) return {"cannot read the fonts list " + listPath};
    std::vector<std::string> problems;
    std::string line;
    while (std::getline(list, line)) {
        // Strips the carriage return a CRLF list leaves, so the last field names a real file.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields = SplitTabs(line);
        if (fields.size() < 3) {
            problems.push_back("fonts list line without package, source and target: " + line);
            continue;
        }
        const std::string& package = fields[0];
        const std::filesystem::path source = fields[1];
        const std::filesystem::path target = std::filesystem::path(folder) / fields[2];
        std::error_code error;
        // Overwriting lets a rerun refresh fonts already in the folder; fields past the third are
        // ignored.
        std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing, error);
        if (error) {
            problems.push_back("cannot copy " + source.string() + " to " + target.string() + " (" +
                               error.message() + "); the Debian package " + package +
                               " provides it: scripts/install-deps.sh installs it");
        }
    }
    return problems;
}
