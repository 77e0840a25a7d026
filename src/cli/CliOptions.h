#pragma once
// The command line of kmjpk-cli: one command word, its positional arguments
// and named options ("--name VALUE", "--name=VALUE" or a bare flag), in any
// order. Every command family (generate, report, upgrade, ksef ...) declares
// the options it knows and parses with these rules, so they are the same
// everywhere:
//
// - an option not declared is wrong usage;
// - an option given twice is wrong usage, never "the last one wins";
// - an option that takes a value needs a non-empty one;
// - a flag takes no value;
// - "--help" (or "-h") anywhere asks for the usage and nothing else.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kmjpk {

struct CliOptionSpec
{
    const char* name; // with its "--"
    bool takesValue;
};

class CliOptions
{
  public:
    std::string command;
    std::vector<std::string> positional;

    bool Has(const std::string& name) const { return m_given.count(name) > 0; }
    // The value of an option that takes one; nullopt when not given.
    std::optional<std::string> Value(const std::string& name) const;
    // The names of the options given, in name order.
    std::vector<std::string> Given() const;
    // Sets an option as if given (for commands that build their options
    // themselves).
    void Set(const std::string& name, const std::string& value) { m_given[name] = value; }

  private:
    friend class CliOptionParser;
    std::map<std::string, std::string> m_given;
};

enum class CliParseResult { Ok, Help, Wrong };

class CliOptionParser
{
  public:
    explicit CliOptionParser(std::vector<CliOptionSpec> known) : m_known(std::move(known)) {}
    void Add(const std::vector<CliOptionSpec>& more)
    {
        m_known.insert(m_known.end(), more.begin(), more.end());
    }

    // Parses argv[1..argc-1]. On Wrong `problem` says what is wrong (in the
    // tool's Polish, naming the option).
    CliParseResult Parse(int argc, char** argv, CliOptions& out, std::string& problem) const;

  private:
    const CliOptionSpec* Find(const std::string& name) const;
    std::vector<CliOptionSpec> m_known;
};

} // namespace kmjpk
