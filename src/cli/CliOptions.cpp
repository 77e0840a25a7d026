/*
 * Parses the command line against a list of declared option specs. Parse scans argv twice: first
 * only for --help or -h, then classifying each word. A word is either the command, a positional
 * argument or an option looked up in m_known. Results are stored in CliOptions::m_given, where a
 * flag is kept with an empty value. Parse resets both outputs first, so after Wrong `out` holds
 * whatever was parsed before the bad word.
 */
#include "cli/CliOptions.h"

namespace kmjpk {

std::optional<std::string> CliOptions::Value(const std::string& name) const
{
    const auto it = m_given.find(name);
    if (it == m_given.end())
        return std::nullopt;
    // A given flag yields an empty string here, not nullopt, because the flag is stored with an
    // empty value.
    return it->second;
}

std::vector<std::string> CliOptions::Given() const
{
    std::vector<std::string> names;
    // std::map iterates in key order, which gives the name order Given promises.
    for (const auto& [name, value] : m_given)
        names.push_back(name);
    return names;
}

const CliOptionSpec* CliOptionParser::Find(const std::string& name) const
{
    // Linear search. If Add declared a name twice, the first spec wins.
    for (const CliOptionSpec& spec : m_known)
        if (name == spec.name)
            return &spec;
    return nullptr;
}

CliParseResult CliOptionParser::Parse(int argc, char** argv, CliOptions& out, std::string& problem) const
{
    out = CliOptions();
    problem.clear();
    // A request for help wins over anything else on the line.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h")
            return CliParseResult::Help;
    }
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // A lone "-" counts as a word. Any other dash-led word, "-x" included, goes to the option
        // lookup and is wrong unless declared.
        if (a.rfind("-", 0) != 0 || a == "-") {
            if (out.command.empty())
                out.command = a;
            else
                out.positional.push_back(a);
            continue;
        }
        std::string name = a;
        std::optional<std::string> value;
        // The split is at the first '=', so "--out=a=b" names "--out" with value "a=b".
        if (const auto eq = a.find('='); eq != std::string::npos) {
            name = a.substr(0, eq);
            value = a.substr(eq + 1);
        }
        const CliOptionSpec* spec = Find(name);
        if (!spec) {
            problem = "nieznana opcja " + name;
            return CliParseResult::Wrong;
        }
        if (out.Has(name)) {
            problem = "opcja " + name + " podana dwa razy";
            return CliParseResult::Wrong;
        }
        if (!spec->takesValue) {
            if (value) {
                problem = "opcja " + name + " nie przyjmuje wartości";
                return CliParseResult::Wrong;
            }
            // operator[] inserts an empty value, which is what makes Has report the flag.
            out.m_given[name];
            continue;
        }
        if (!value) {
            // The next word, unless it is itself an option: "--out --yes"
            // forgot the folder rather than naming one "--yes".
            if (i + 1 >= argc || std::string(argv[i + 1]).rfind("--", 0) == 0) {
                problem = "brak wartości opcji " + name;
                return CliParseResult::Wrong;
            }
            value = argv[++i];
        }
        // Both "--out=" and an empty next word end up here.
        if (value->empty()) {
            problem = "pusta wartość opcji " + name;
            return CliParseResult::Wrong;
        }
        out.m_given[name] = *value;
    }
    // Options alone, with no command word, are wrong usage.
    if (out.command.empty()) {
        problem = "brak polecenia";
        return CliParseResult::Wrong;
    }
    return CliParseResult::Ok;
}

} // namespace kmjpk
