/*
 * Builds the usage text and sorts a command line into three cases: a conversion, an immediate
 * answer, or a normal run. conversion_arguments looks at the first argument alone and hands back
 * the rest, while answer_command_line walks the whole list and returns the text and exit status
 * for help, version or a mistake. Nothing is written here, and both give nullopt when the command
 * line is not theirs.
 */
#include "native/command_line.hpp"

#include "terminal/utf8.hpp"

namespace kx590 {
namespace {

// From project(... VERSION ...), the one place the version is written.
constexpr std::string_view version = KX590_VERSION;

// usage_text puts the host's help alias right after the first '[' here, so that bracket has to
// stay.
constexpr std::string_view synopsis_help = "Usage: kx590 [-h | --help | -V | --version]\n";
constexpr std::string_view synopsis_convert = "       kx590 -c | --convert [-t | --tab] FROM TO [VALUE...]\n";

constexpr std::string_view keys =
    "Keys: the arrows move the menu bar, Enter starts, q leaves. Type the value with\n"
    "a decimal point (36.6, not 36,6) and Enter. At the question after the result,\n"
    "y calculates again, n or q leaves.\n";

constexpr std::string_view conversions =
    "-c, --convert FROM TO: no screens, one line per value, as the menu converts, in\n"
    "its own single precision (0 C is 273.16 K). Scales: C, K, F, R or their names,\n"
    "any case. With no VALUE it filters standard input (LF, CR LF or CR; UTF-8, or\n"
    "UTF-16 with a byte-order mark), each result written once its line is read. A\n"
    "value is one number as the prompt takes it (36.6, -4E1, &H1F; a type character\n"
    "! # % & @), no blank inside, 255 characters at most; a blank line or a refused\n"
    "value gives an empty line, the reason on standard error. -t, --tab: the value,\n"
    "a tab, the result. \"--\" ends the options. kx590 -c C F 36.6 -- -40\n";

constexpr std::string_view statuses =
    "Exit status: 0 at a normal end, 1 when --convert refused a value, 2 for a wrong\n"
    "argument or setting, 255 after a run-time error report.\n";

// Closes an error message: the semicolon continues the sentence and the line feed ends its one
// line.
constexpr std::string_view hint = "; try 'kx590 --help'\n";

}  // namespace

std::string usage_text(const HostUsage& usage) {
    std::string text(synopsis_help);
    // With the alias "/?" the line reads "Usage: kx590 [/? | -h | --help | -V | --version]".
    if (!usage.help_alias.empty()) text.replace(text.find('[') + 1, 0, std::string(usage.help_alias) + " | ");
    text += synopsis_convert;
    text += '\n';
    // Each part already ends with a line feed, so the one added makes a blank line between
    // paragraphs. The notes get none and run straight on into the exit statuses.
    for (const std::string_view part : {usage.screen, keys, conversions, usage.settings}) {
        text += part;
        text += '\n';
    }
    text += usage.notes;
    text += statuses;
    if (!usage.end.empty()) {
        text += '\n';
        text += usage.end;
    }
    return text;
}

std::optional<std::span<const char* const>> conversion_arguments(std::span<const char* const> arguments) {
    if (arguments.empty()) return std::nullopt;
    const std::string_view first = arguments[0];
    if (first != "--convert" && first != "-c") return std::nullopt;
    // A view into the caller's array, empty when nothing follows the option; an empty span still
    // means a conversion, unlike nullopt.
    return arguments.subspan(1);
}

std::optional<CommandLineAnswer> answer_command_line(std::span<const char* const> arguments, const HostUsage& usage) {
    // "--" ends the options; the converter takes no other argument.
    bool options = true;
    std::string_view answer;
    for (const char* argument : arguments) {
        const std::string_view a = argument;
        // Only the first "--" is taken here; a second one, or "--help" after it, ends up as an
        // unknown argument.
        if (options && a == "--") {
            options = false;
            continue;
        }
        // Without the test for an empty alias, an empty argument would equal it and count as a
        // request for help.
        const bool help = a == "--help" || a == "-h" || (!usage.help_alias.empty() && a == usage.help_alias);
        const bool asks_version = a == "--version" || a == "-V";
        if (options && (a == "--convert" || a == "-c"))
            return CommandLineAnswer{2, {}, "kx590: --convert comes first, before its scales" + std::string(hint)};
        if (!options || (!help && !asks_version))
            return CommandLineAnswer{2, {}, "kx590: unknown argument '" + printable(a) + "'" + std::string(hint)};
        // A repeat is refused too, as in "--help --help".
        if (!answer.empty())
            return CommandLineAnswer{2, {}, "kx590: --help and --version come alone" + std::string(hint)};
        answer = help ? "help" : "version";
    }
    // Reached with no arguments or a lone "--".
    if (answer.empty()) return std::nullopt;
    if (answer == "version") return CommandLineAnswer{0, "kx590 " + std::string(version) + "\n", {}};
    return CommandLineAnswer{0, usage_text(usage), {}};
}

}  // namespace kx590
