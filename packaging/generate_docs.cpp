// Writes retrace's man page and its bash, zsh and fish completions from the command line the
// program itself parses with, so that they list exactly the commands and options --help shows;
// and the reference of the sources' notation (retrace-intro(5), and as Markdown for docs/) from
// the lists the source readers use.
//   retrace_generate_docs man|bash|zsh|fish|intro-man|intro-md OUT
#include <cstdio>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "cli/checked_input.hpp"
#include "cli/command_line.hpp"
#include "cli/process_io.hpp"
#include "host/authoring/notation.hpp"
#include "host/common/errors.hpp"
#include "host/output/atomic_file.hpp"
#include "host/window/window_keys.hpp"
#include "version.hpp"

namespace {

using retrace::cli::CommandLine;

// What the shells offer for an option's value or a positional argument.
enum class Value { None, File, Choice, Text };

struct Opt {
    // Each entry is one spelling of the option, dash included; the shell generators rely on a
    // leading "--" marking a long name.
    std::vector<std::string> names;  // "-o", "--output"; empty for a positional
    std::string positional;          // "FILE"
    // Flags have this cleared in describe, so an empty type means the man page prints no value
    // after the names.
    std::string type;                // as --help shows it: "TEXT", "TEXT:{auto,always,never}"
    std::string description;
    bool required = false;
    // Picked in describe from the type: a flag gets None, a PATH type File, a type with a {…} list
    // Choice, anything else Text.
    Value value = Value::None;
    // Filled only from a {…} list in the type, in the order written; empty unless value is Choice.
    std::vector<std::string> choices;
};

struct Cmd {
    // The generators tell retrace itself from its commands by this being empty; describeAll puts
    // that entry first.
    std::string name;  // empty for retrace itself
    std::string description;
    std::vector<Opt> options;
    // Kept apart from options because positionals have no names and the man page and zsh list them
    // differently.
    std::vector<Opt> positionals;
};

// Options whose value names a file or folder to write or read: their type is PATH.
bool takesPath(const std::string& type) { return type.starts_with(retrace::cli::kPathType); }

// Splits the first {…} list in a --help type into its items. For "TEXT:{auto,always,never}", open
// is 5 and close is 23, and the text between gives "auto", "always", "never". With no brace pair
// the result is empty, and the caller reads that as "not a choice".
std::vector<std::string> choicesOf(const std::string& type) {
    std::vector<std::string> choices;
    const auto open = type.find('{');
    const auto close = type.find('}', open);
    if (open == std::string::npos || close == std::string::npos) return choices;
    std::string item;
    // Commas end an item; the last item has no comma after it, so it is pushed once the loop ends.
    for (const char c : type.substr(open + 1, close - open - 1)) {
        if (c == ',') {
            choices.push_back(item);
            item.clear();
        } else {
            item += c;
        }
    }
    choices.push_back(item);
    return choices;
}

// Turns one CLI11 app into a Cmd: positionals go to one list, every other visible option to the
// other, each with the kind of value the shells should offer.
Cmd describe(const CLI::App& app, std::string name) {
    Cmd cmd{std::move(name), app.get_description(), {}, {}};
    for (const CLI::Option* option : app.get_options()) {
        // CLI11 hides an option by giving it an empty group, so these are left out exactly as
        // --help leaves them out.
        if (option->get_group().empty()) continue;  // hidden
        Opt opt;
        opt.description = option->get_description();
        opt.required = option->get_required();
        opt.type = option->get_type_name();
        // Only options that are positional and nothing else are listed here; every positional is
        // completed as a file, whatever its type.
        if (option->get_positional() && !option->nonpositional()) {
            opt.positional = option->get_name();
            opt.value = Value::File;
            cmd.positionals.push_back(std::move(opt));
            continue;
        }
        for (const auto& s : option->get_snames()) opt.names.push_back("-" + s);
        for (const auto& l : option->get_lnames()) opt.names.push_back("--" + l);
        // An option taking at most zero items is a switch: it has no value to complete and no type
        // to print.
        if (option->get_items_expected_max() == 0) {  // a flag
            opt.value = Value::None;
            opt.type.clear();
        } else if (takesPath(opt.type)) {
            opt.value = Value::File;
        } else if (opt.choices = choicesOf(opt.type); !opt.choices.empty()) {
            opt.value = Value::Choice;
        } else {
            opt.value = Value::Text;
        }
        cmd.options.push_back(std::move(opt));
    }
    return cmd;
}

// Index 0 is always retrace itself and the rest are its subcommands in CLI11's order; the man page
// and all three shells count on that layout.
std::vector<Cmd> describeAll(CommandLine& commandLine) {
    std::vector<Cmd> all{describe(commandLine.app, "")};
    // An empty filter makes CLI11 return every subcommand.
    for (const CLI::App* sub : commandLine.app.get_subcommands({})) all.push_back(describe(*sub, sub->get_name()));
    return all;
}

// The separator goes only between items, so one item comes back unchanged and an empty list gives
// an empty string.
std::string join(const std::vector<std::string>& items, std::string_view separator) {
    std::string out;
    for (const auto& item : items) {
        if (!out.empty()) out += separator;
        out += item;
    }
    return out;
}

// ---- man page ----

// Text for roff: backslashes and hyphens escaped, no line starting with a control character.
std::string roff(std::string_view text) {
    std::string out;
    for (const char c : text) {
        // In roff a bare backslash starts an escape; \e prints a literal one.
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            // \- prints a real minus sign, so options such as --output come out with the hyphens a
            // reader can copy.
            out += "\\-";
        } else {
            out += c;
        }
    }
    // A line starting with '.' or ''' would be read as a roff request; the zero-width \& before it
    // keeps it as text, so ".x" becomes "\&.x".
    if (!out.empty() && (out.front() == '.' || out.front() == '\'')) out.insert(0, "\\&");
    return out;
}

// Required positionals come out as " \fIFILE\fR", optional ones in brackets as " [\fIFILE\fR]",
// each with its leading space.
std::string synopsisArgs(const Cmd& cmd) {
    std::string out;
    for (const auto& p : cmd.positionals) {
        out += p.required ? fmt::format(" \\fI{}\\fR", p.positional) : fmt::format(" [\\fI{}\\fR]", p.positional);
    }
    return out;
}

// Writes one .TP tagged paragraph for each positional and then for each option: bold names joined
// by ", ", the type in italics, then the description.
void manOptions(std::string& out, const Cmd& cmd) {
    for (const auto& p : cmd.positionals) {
        out += fmt::format(".TP\n\\fI{}\\fR{}\n{}\n", p.positional, p.required ? "" : " (optional)", roff(p.description));
    }
    for (const auto& o : cmd.options) {
        std::vector<std::string> names;
        for (const auto& n : o.names) names.push_back(fmt::format("\\fB{}\\fR", roff(n)));
        std::string head = join(names, ", ");
        if (!o.type.empty()) head += fmt::format(" \\fI{}\\fR", roff(o.type));
        if (o.required) head += " (required)";
        out += fmt::format(".TP\n{}\n{}\n", head, roff(o.description));
    }
}

struct Example {
    const char* command;
    const char* what;
};

// The EXAMPLES section of the man page, printed in this order; each command is bolded and passed
// through roff so its hyphens print as minus signs.
constexpr Example kExamples[] = {
    {"retrace", "Play the built-in intro, in a window where there is a display, in the terminal otherwise."},
    {"retrace intro.img", "Play a content image; the same as retrace play intro.img."},
    {"retrace play --terminal intro.img", "Play in the terminal even where a window could open."},
    {"retrace record intro.img -o intro.mp4", "Record the intro as a viewer sees it, headless and faster than real time."},
    {"retrace record intro.img -o frames/ --frames 300 --keys esc@200",
     "Write 300 frames as numbered PNGs, pressing Esc after frame 200."},
    {"retrace shot intro.img --frame 300 -o frame.png", "One frame of that recording as a PNG."},
    {"retrace info DEMO.EXE", "What the intro carried by a DOS program holds."},
    {"retrace unpack intro.img src/ && retrace pack src/ -o new.img", "Edit an intro from its sources and pack it again."},
    {"retrace bundle intro.img -o myintro", "An executable that plays intro.img when run by itself."},
};

std::string manPage(CommandLine& commandLine) {
    const auto all = describeAll(commandLine);
    // The date field of .TH is left empty; the version goes in the footer.
    std::string out = fmt::format(".TH RETRACE 1 \"\" \"retrace {}\" \"User Commands\"\n", retrace::kVersion);
    out += ".SH NAME\nretrace \\- play DOS\\-era VGA intros on an emulated PC, pixel\\- and frame\\-exact\n";
    out += ".SH SYNOPSIS\n.B retrace\n[\\fIOPTIONS\\fR] [\\fIFILE\\fR]\n.br\n.B retrace\n\\fICOMMAND\\fR [\\fIOPTIONS\\fR] "
           "[\\fIARGUMENTS\\fR]\n";
    out += ".SH DESCRIPTION\n"
           "retrace plays DOS\\-era VGA intros on today's machines: an intro is one content image of 159,097 bytes "
           "(a 320\\(mu200 picture with its palette, a font sheet, a scroll script, the choice of transitions and a "
           "text\\-mode end screen). retrace runs the intro's player on a small emulated PC and shows, records or "
           "inspects what it draws, exact to the pixel and to the frame.\n"
           ".PP\n"
           "With no command, retrace plays \\fIFILE\\fR as \\fBretrace play\\fR does, or, without \\fIFILE\\fR, the "
           "intro it carries (the built\\-in one, or a bundle's). Command names are recognised first: a file named "
           "like a command is played with \\fBretrace play\\fR \\fIFILE\\fR or as \\fB./\\fR\\fIFILE\\fR.\n"
           ".PP\n"
           "The show plays in a window at the display's 70.086 Hz; Esc, keypad minus or keypad plus end it. Without "
           "a display it plays in the terminal in 24\\-bit colour, where \\- and + stand for the keypad keys. "
           "Closing the window or Ctrl+C ends the program at once.\n"
           ".PP\n"
           "Keys in the window that the show never sees (the picture itself is never drawn over, and screenshots "
           "and recordings never include the inspector's panel):\n";
    // The keys come from the same list the window uses, so the page shows exactly the keys the
    // window handles.
    for (const auto& key : retrace::host::window::windowKeys()) {
        out += fmt::format(".TP\n.B {}\n{}\n", roff(std::string(key.names)), roff(std::string(key.help)));
    }
    out += ".SH OPTIONS\n";
    // The OPTIONS section holds retrace's own options only; each command's options come under its
    // .SS heading in COMMANDS.
    manOptions(out, all.front());
    out += ".SH COMMANDS\n";
    for (std::size_t i = 1; i < all.size(); ++i) {
        const auto& cmd = all[i];
        out += fmt::format(".SS \"retrace {}\"\n.B retrace {}\n[\\fIOPTIONS\\fR]{}\n.PP\n{}\n", cmd.name, cmd.name,
                           synopsisArgs(cmd), roff(cmd.description));
        manOptions(out, cmd);
    }
    out += ".SH EXAMPLES\n";
    for (const auto& example : kExamples) {
        out += fmt::format(".TP\n.B {}\n{}\n", roff(example.command), roff(example.what));
    }
    // The exit codes come from the CLI's own text, so the page and the program state the same
    // codes.
    out += fmt::format(".SH EXIT STATUS\n{}\n.PP\nPlaying an intro exits with the code its program ends with, 0 for "
                       "every intro that keeps the player's limits. Closing the window exits with 0; Ctrl+C ends the "
                       "program at once, as the interrupt signal does.\n",
                       roff(retrace::cli::kExitStatusText));
    out += ".SH ENVIRONMENT\n"
           ".TP\n.B DISPLAY\\fR, \\fBWAYLAND_DISPLAY\nWhere neither is set, retrace plays in the terminal.\n"
           ".TP\n.B COLORTERM\n\\fBtruecolor\\fR or \\fB24bit\\fR: the terminal takes 24\\-bit colour.\n"
           ".TP\n.B RETRACE_HIDE_LIBRARIES\nA comma\\-separated list of \\fBsdl\\fR, \\fBffmpeg\\fR and "
           "\\fBarchive\\fR: those libraries, which retrace loads when a window, a video or an archive first "
           "needs them, are taken as not installed.\n";
    return out;
}

// ---- bash ----

std::string shellWords(const std::vector<std::string>& words) { return join(words, " "); }

// Builds three case tables from the command line and drops them into a fixed bash script: option
// names per command, what to offer after an option that takes a value, and which root options
// swallow the next word.
std::string bashCompletion(CommandLine& commandLine) {
    const auto all = describeAll(commandLine);
    std::vector<std::string> commandNames;
    for (std::size_t i = 1; i < all.size(); ++i) commandNames.push_back(all[i].name);

    std::string options;
    std::string values;
    std::string skips;  // options of retrace itself that take a value: their value is no command
    for (const auto& cmd : all) {
        std::vector<std::string> names;
        for (const auto& o : cmd.options) {
            names.insert(names.end(), o.names.begin(), o.names.end());
            if (o.value == Value::None) continue;
            std::vector<std::string> keys;
            // The key pairs the current command with the option just typed, e.g. "play --output";
            // for retrace itself the name is empty, so the key is " --output", matching "$command
            // $prev" with command still empty.
            for (const auto& n : o.names) keys.push_back(fmt::format("\"{} {}\"", cmd.name, n));
            // A number or text: nothing to offer.
            const std::string action = o.value == Value::File     ? "_retrace_files; "
                                       : o.value == Value::Choice ? fmt::format("_retrace_words '{}'; ", shellWords(o.choices))
                                                                  : "";
            // Each matching case fills COMPREPLY and returns at once, so a value position is never
            // offered options or command names.
            values += fmt::format("        {}) {}return 0 ;;\n", join(keys, "|"), action);
            // While the script looks for the command word, a root option that takes a value skips
            // one more word, so its value is never taken as a command name.
            if (cmd.name.empty()) skips += fmt::format("            {}) ((i++)) ;;\n", join(o.names, "|"));
        }
        // The list of option names offered when the current word starts with "-", keyed by the
        // command seen so far.
        options += fmt::format("        \"{}\") options='{}' ;;\n", cmd.name, shellWords(names));
    }
    // The doubled braces are fmt escapes and come out as the single braces bash needs; the five {}
    // are filled in the order of the arguments.
    return fmt::format(R"(# bash completion for retrace, written at build time from retrace's own command line.

_retrace_words() {{ mapfile -t COMPREPLY < <(compgen -W "$1" -- "$cur"); }}
_retrace_files() {{ mapfile -t -O "${{#COMPREPLY[@]}}" COMPREPLY < <(compgen -f -- "$cur"); }}

_retrace() {{
    local cur=${{COMP_WORDS[COMP_CWORD]}} prev=${{COMP_WORDS[COMP_CWORD-1]}}
    local command="" options="" i
    COMPREPLY=()
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${{COMP_WORDS[i]}} in
{}            {}) command=${{COMP_WORDS[i]}}; break ;;
        esac
    done
    case "$command $prev" in
{}    esac
    case $command in
{}    esac
    if [[ $cur == -* ]]; then
        _retrace_words "$options"
        return 0
    fi
    [[ -z $command ]] && _retrace_words '{}'
    _retrace_files
}}
complete -o filenames -F _retrace retrace
)",
                       skips, join(commandNames, "|"), values, options, shellWords(commandNames));
}

// ---- zsh ----

// A description inside a single-quoted _arguments item: one line, brackets and colons escaped.
std::string zshText(std::string_view text) {
    // The description is cut at its first ';', '(' or ':', so "Output file (default: stdout)"
    // becomes "Output file"; a colon would end the zsh field.
    std::string out;
    for (const char c : text.substr(0, text.find_first_of(";(:"))) {
        if (c == '\'') {
            // Inside single quotes a quote is written by closing the quote, adding an escaped one
            // and opening again.
            out += "'\\''";
        } else if (c == '[' || c == ']' || c == '\\') {
            out += '\\';
            out += c;
        } else {
            out += c;
        }
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

std::string zshSpecs(const Cmd& cmd, std::string_view indent) {
    std::string out;
    for (const auto& o : cmd.options) {
        std::string item;
        if (o.names.size() > 1) {
            // With more names, the (…) exclusion list keeps zsh from offering the other spelling
            // once one is given, and the brace expansion {-o,--output} repeats the spec for each
            // name.
            item = fmt::format("'({})'{{{}}}'[{}]", join(o.names, " "), join(o.names, ","), zshText(o.description));
        } else {
            item = fmt::format("'{}[{}]", o.names.front(), zshText(o.description));
        }
        if (o.value == Value::File) item += ":file:_files";
        if (o.value == Value::Choice) item += fmt::format(":value:({})", shellWords(o.choices));
        // An action of a single space tells zsh a value is expected but offers nothing for it.
        if (o.value == Value::Text) item += ":value: ";
        out += fmt::format("{}{}' \\\n", indent, item);
    }
    return out;
}

// Gives _describe the commands with short descriptions, the top-level _arguments retrace's own
// options, and each command a case that runs _arguments again with that command's options and
// positionals.
std::string zshCompletion(CommandLine& commandLine) {
    const auto all = describeAll(commandLine);
    std::string commands;
    std::string cases;
    for (std::size_t i = 1; i < all.size(); ++i) {
        const auto& cmd = all[i];
        commands += fmt::format("    '{}:{}'\n", cmd.name, zshText(cmd.description));
        std::string positionals;
        for (const auto& p : cmd.positionals) {
            // A leading ':' before the name, making "::FILE:_files", marks the positional as
            // optional for zsh; required ones get a single colon.
            positionals += fmt::format("            '{}:{}:_files' \\\n", p.required ? "" : ":", p.positional);
        }
        cases += fmt::format("        {})\n          _arguments \\\n{}{}            && return ;;\n", cmd.name,
                             zshSpecs(cmd, "            "), positionals);
    }
    // The '*:: :->rest' spec shifts the words so that $line[1] is the command name the case below
    // switches on.
    return fmt::format(R"(#compdef retrace
# zsh completion for retrace, written at build time from retrace's own command line.

_retrace() {{
  local curcontext=$curcontext state line
  local -a commands
  commands=(
{}  )
  _arguments -C \
{}    '1: :->first' \
    '*:: :->rest' && return
  case $state in
    first)
      _describe -t commands 'retrace command' commands
      _files ;;
    rest)
      case $line[1] in
{}      esac ;;
  esac
}}

_retrace "$@"
)",
                       commands, zshSpecs(all.front(), "    "), cases);
}

// ---- fish ----

std::string fishText(std::string_view text) {
    // Escapes the quote and the backslash so the text can sit inside fish's single quotes.
    std::string out;
    for (const char c : text) {
        if (c == '\'' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// Writes one complete line for each command and each option; a condition on the words seen so far
// decides when fish offers each.
std::string fishCompletion(CommandLine& commandLine) {
    const auto all = describeAll(commandLine);
    std::vector<std::string> commandNames;
    for (std::size_t i = 1; i < all.size(); ++i) commandNames.push_back(all[i].name);
    // True until one of the command names has been typed; command names and retrace's own options
    // are offered only then.
    const std::string noCommand = fmt::format("not __fish_seen_subcommand_from {}", shellWords(commandNames));

    std::string out = "# fish completion for retrace, written at build time from retrace's own command line.\n";
    for (std::size_t i = 1; i < all.size(); ++i) {
        out += fmt::format("complete -c retrace -n '{}' -a {} -d '{}'\n", noCommand, all[i].name,
                           fishText(all[i].description));
    }
    for (const auto& cmd : all) {
        const std::string condition =
            cmd.name.empty() ? noCommand : fmt::format("__fish_seen_subcommand_from {}", cmd.name);
        for (const auto& o : cmd.options) {
            std::string names;
            for (const auto& n : o.names) {
                // "--output" becomes " -l output" and "-o" becomes " -s o"; names start with one
                // or two dashes, as describe builds them.
                names += n.starts_with("--") ? fmt::format(" -l {}", n.substr(2)) : fmt::format(" -s {}", n.substr(1));
            }
            std::string value;
            // -r requires a value after the option and -F still offers files for it.
            if (o.value == Value::File) value = " -r -F";
            // -x requires a value and offers no files; with -a the choices are offered instead.
            if (o.value == Value::Choice) value = fmt::format(" -x -a '{}'", shellWords(o.choices));
            if (o.value == Value::Text) value = " -x";
            out += fmt::format("complete -c retrace -n '{}'{}{} -d '{}'\n", condition, names, value,
                               fishText(o.description));
        }
    }
    return out;
}

}  // namespace

// Picks the generator by name, builds the real command line and writes the text through an
// AtomicFile, committed only after the whole text is written.
int main(int argc, char** argv) {
    // Plain function pointers, so the two reference pages come in as captureless lambdas that
    // ignore the command line.
    const std::map<std::string, std::string (*)(CommandLine&)> formats = {
        {"man", manPage},
        {"bash", bashCompletion},
        {"zsh", zshCompletion},
        {"fish", fishCompletion},
        {"intro-man", [](CommandLine&) { return retrace::host::authoring::introReferenceManPage(retrace::kVersion); }},
        {"intro-md", [](CommandLine&) { return retrace::host::authoring::introReferenceMarkdown(); }}};
    const std::span<char*> args(argv, static_cast<std::size_t>(argc));
    // Exactly a format name and an output path; anything else prints the usage and exits with 2,
    // apart from the 1 used for input errors.
    if (args.size() != 3 || !formats.contains(args[1])) {
        std::fputs("usage: retrace_generate_docs man|bash|zsh|fish|intro-man|intro-md OUT\n", stderr);
        return 2;
    }
    try {
        const auto commandLine = retrace::cli::makeCommandLine();
        // at() cannot throw here, as the name was checked with contains above.
        const std::string text = formats.at(args[1])(*commandLine);
        retrace::host::AtomicFile out(args[2]);
        out.write({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
        out.commit();
    } catch (const retrace::host::InputError& e) {
        fmt::print(stderr, "retrace_generate_docs: {}\n", e.what());
        return 1;
    }
    return 0;
}
