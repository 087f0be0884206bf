/*
 * Reads a CLI11 command model and renders it as two texts, a roff manual page and a bash
 * completion script. The helpers at the top pull commands, options, spellings and value names out
 * of the model, and both renderers share them, so the value name printed in the page also decides
 * what the completion offers. ManualPage and BashCompletion build their fragments first and then
 * put them in place of @...@ markers in a template. The model is only read, and results are
 * returned as strings; writing them to disk is left to the caller.
 */
#include "tools/cli_docs/cli_docs.h"

#include <sstream>
#include <vector>

namespace ktvcat::cli_docs {
namespace {

// The empty filter selects all subcommands. The overload without an argument returns only those
// seen while parsing, which would be none for a model that has parsed nothing.
std::vector<const CLI::App*> Commands(const CLI::App& app) { return app.get_subcommands({}); }

// An option declared with both a positional name and a dashed spelling passes this filter and the
// one in NamedOptions, so it shows up in both lists.
std::vector<const CLI::Option*> Positionals(const CLI::App& command) {
  return command.get_options([](const CLI::Option* option) { return option->get_positional(); });
}

std::vector<const CLI::Option*> NamedOptions(const CLI::App& command) {
  return command.get_options([](const CLI::Option* option) { return option->nonpositional(); });
}

// Flags expect no value (CLI11 counts their occurrences instead).
bool TakesValue(const CLI::Option& option) { return option.get_expected_min() > 0; }

// "-o,--output" as the user types it.
std::vector<std::string> Spellings(const CLI::Option& option) {
  // Short names come first whatever the order of declaration, so "--output,-o" is also listed as
  // "-o", "--output".
  std::vector<std::string> names;
  for (const std::string& name : option.get_snames()) names.push_back("-" + name);
  for (const std::string& name : option.get_lnames()) names.push_back("--" + name);
  return names;
}

// The fixed values of an option checked with CLI::IsMember ("TEXT:{csv,jsonl}"), or none.
std::vector<std::string> Choices(const CLI::Option& option) {
  // For "TEXT:{csv,jsonl}" the braces are at 5 and 15, so substr(6, 9) yields "csv,jsonl", which
  // is split at the comma. Without a '{' the second find starts at npos and fails as well, and the
  // result is empty. A choice that itself contains a comma would come out as two.
  const std::string type = option.get_type_name();
  const size_t open = type.find('{');
  const size_t close = type.find('}', open);
  std::vector<std::string> choices;
  if (open == std::string::npos || close == std::string::npos) return choices;
  std::stringstream list(type.substr(open + 1, close - open - 1));
  for (std::string choice; std::getline(list, choice, ',');) choices.push_back(choice);
  return choices;
}

// What an option's value is called in the page and the completion: its
// choices ("csv|jsonl"), or the name its command gave it ("TIME", "FILE");
// "VALUE" for an option that names none.
std::string Placeholder(const CLI::Option& option) {
  const std::vector<std::string> choices = Choices(option);
  if (!choices.empty()) {
    std::string text;
    for (const std::string& choice : choices) text += (text.empty() ? "" : "|") + choice;
    return text;
  }
  // Only the part before the first ':' names the value; a type without a colon is taken whole,
  // because substr accepts npos as the length. Plain type names, and an empty one, say nothing to
  // the reader and become "VALUE".
  const std::string type = option.get_type_name();
  const std::string name = type.substr(0, type.find(':'));
  for (const char* generic : {"", "TEXT", "INT", "UINT", "FLOAT", "NUMBER"}) {
    if (name == generic) return "VALUE";
  }
  return name;
}

// A required positional stands bare and an optional one in brackets, as in "ktvcat inspect
// [OPTIONS] SOURCE [TABLE]". The help flag counts as a named option, so a command that has no
// other still shows [OPTIONS].
std::string Usage(const CLI::App& app, const CLI::App& command) {
  std::string usage = app.get_name() + " " + command.get_name();
  if (!NamedOptions(command).empty()) usage += " [OPTIONS]";
  for (const CLI::Option* positional : Positionals(command)) {
    usage += positional->get_required() ? " " + positional->get_name()
                                        : " [" + positional->get_name() + "]";
  }
  return usage;
}

std::string Join(const std::vector<std::string>& words, std::string_view separator) {
  std::string text;
  for (const std::string& word : words) {
    if (!text.empty()) text += separator;
    text += word;
  }
  return text;
}

// The search resumes behind the inserted text, so a replacement that contains `from` is not
// expanded again. `from` must not be empty: an empty string matches at every position and the loop
// would not end.
void ReplaceAll(std::string* text, std::string_view from, std::string_view to) {
  for (size_t at = text->find(from); at != std::string::npos;
       at = text->find(from, at + to.size())) {
    text->replace(at, from.size(), to);
  }
}

}  // namespace

std::string RoffEscape(std::string_view text) {
  std::string out;
  // The text counts as starting a line even if the caller puts it after a macro such as ".B "; the
  // extra \& has no width, so it does no harm there.
  bool line_start = true;
  for (char c : text) {
    if (line_start && (c == '.' || c == '\'')) out += "\\&";
    // One pass over the input keeps the added backslashes from being escaped again, which
    // successive replacements could do.
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
    line_start = c == '\n';
  }
  return out;
}

std::string SynopsisSection(const CLI::App& app) {
  std::string text;
  for (const CLI::App* command : Commands(app)) {
    // Without .br, roff would fill the usage lines of all commands into one paragraph.
    text += ".B " + RoffEscape(Usage(app, *command)) + "\n.br\n";
  }
  return text;
}

std::string CommandsSection(const CLI::App& app) {
  std::string text;
  for (const CLI::App* command : Commands(app)) {
    // The quotes make the whole usage line a single argument of .SS.
    text += ".SS \"" + RoffEscape(Usage(app, *command)) + "\"\n";
    // The full stop is added here, so a command's description has to be written without one.
    text += RoffEscape(command->get_description()) + ".\n";
    for (const CLI::Option* positional : Positionals(*command)) {
      text += ".TP\n.I " + RoffEscape(positional->get_name()) + "\n" +
              RoffEscape(positional->get_description()) + "\n";
    }
    for (const CLI::Option* option : NamedOptions(*command)) {
      // Skips the help flag, which would otherwise repeat under each command. The test looks at
      // long names alone, so "-h,--help" is skipped too, while an option with a second long name
      // besides "help" is kept.
      if (option->get_lnames() == std::vector<std::string>{"help"}) continue;
      text += ".TP\n.B " + RoffEscape(Join(Spellings(*option), ", "));
      // The font changes \fI and \fR stay outside RoffEscape, which would turn their backslashes
      // into printed text.
      if (TakesValue(*option)) text += " \\fI" + RoffEscape(Placeholder(*option)) + "\\fR";
      text += "\n" + RoffEscape(option->get_description()) + "\n";
    }
    const std::string footer = command->get_footer();
    if (!footer.empty()) {
      // .nf keeps the footer's own line breaks. The closing .fi is a request only at the start of
      // a line, hence the newline added when the footer lacks one.
      text += ".PP\n.nf\n" + RoffEscape(footer);
      if (footer.back() != '\n') text += "\n";
      text += ".fi\n";
    }
  }
  return text;
}

std::string ManualPage(const CLI::App& app, std::string_view man_template,
                       std::string_view version) {
  std::string page(man_template);
  // Both section markers include their newline because the sections bring their own; leaving it
  // out of the match would leave a blank line in the page. A marker with other text after it on
  // its line is not replaced.
  ReplaceAll(&page, "@SYNOPSIS@\n", SynopsisSection(app));
  ReplaceAll(&page, "@COMMANDS@\n", CommandsSection(app));
  // The version goes in as given, without RoffEscape, and as the last step also replaces the
  // marker inside the generated sections.
  ReplaceAll(&page, "@VERSION@", version);
  return page;
}

namespace {

// The completion function; @...@ are filled in from the command line's model.
// Words are read as the shell will pass them: COMP_WORDS holds them as typed
// (quotes, backslashes, a leading ~), so a file name is dequoted before it is
// looked at, and bash splits "--format=csv" at the "=" (COMP_WORDBREAKS).
// Files and table names are offered one per line, each as one word, so that
// names with blanks stay whole (complete -o filenames quotes them).
constexpr char kCompletionScript[] =
    R"script(# bash completion for @PROGRAM@ (generated from its command line by tools/cli_docs)

# $1 as the shell reads it: quotes and backslashes removed, a leading ~ or ~/
# replaced by $HOME. Nothing is evaluated.
_@PROGRAM@_dequote() {
  local word=$1 out="" quote="" c i
  for ((i = 0; i < ${#word}; i++)); do
    c=${word:i:1}
    if [[ $quote == "'" ]]; then
      if [[ $c == "'" ]]; then quote=""; else out+=$c; fi
    elif [[ $quote == '"' ]]; then
      if [[ $c == '"' ]]; then
        quote=""
      elif [[ $c == '\' && ${word:i+1:1} == [\"\\\$\`] ]]; then
        out+=${word:i+1:1}
        ((i++))
      else
        out+=$c
      fi
    elif [[ $c == "'" || $c == '"' ]]; then
      quote=$c
    elif [[ $c == '\' ]]; then
      out+=${word:i+1:1}
      ((i++))
    else
      out+=$c
    fi
  done
  if [[ $word == "~" || $word == "~/"* ]]; then out=$HOME${out:1}; fi
  printf '%s' "$out"
}

# Offers the lines of $1 that start with $2, each as one word.
_@PROGRAM@_offer() {
  local line
  COMPREPLY=()
  while IFS= read -r line; do
    [[ -n $line && $line == "$2"* ]] && COMPREPLY+=("$line")
  done <<<"$1"
}

# Offers the files and folders whose names start with the typed word $1.
_@PROGRAM@_files() {
  _@PROGRAM@_offer "$(compgen -f -- "$(_@PROGRAM@_dequote "$1")" | LC_ALL=C sort)" ""
}

_@PROGRAM@() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
  # "--format=cs" arrives as "--format" "=" "cs", and "--format=" as "--format" "=".
  if [[ $cur == "=" ]]; then
    cur="" prev=${COMP_WORDS[COMP_CWORD-1]}
  elif [[ $prev == "=" ]] && ((COMP_CWORD >= 3)); then
    prev=${COMP_WORDS[COMP_CWORD-2]}
  elif [[ $cur == --*=* ]]; then
    prev=${cur%%=*} cur=${cur#*=}
  fi
  local commands="@COMMANDS@"
  if ((COMP_CWORD == 1)); then
    _@PROGRAM@_offer "$(compgen -W "$commands @TOP_OPTIONS@")" "$cur"
    return
  fi
  local options="" valued="" files="" positionals=""
  case ${COMP_WORDS[1]} in
@CASES@    *) return ;;
  esac
  case ${COMP_WORDS[1]}:$prev in
@CHOICES@  esac
  if [[ " $valued " == *" $prev "* ]]; then
    [[ " $files " == *" $prev "* ]] && _@PROGRAM@_files "$cur"
    return
  fi
  if [[ $cur == -* ]]; then
    _@PROGRAM@_offer "$(compgen -W "$options")" "$cur"
    return
  fi
  # The arguments before the word: options and their values left out, in
  # both spellings, "--format csv" and "--format=csv".
  local i word arguments=() names=($positionals)
  for ((i = 2; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    if [[ $word == -* ]]; then
      if [[ ${COMP_WORDS[i+1]} == "=" ]]; then
        ((i += 2))
      elif [[ $word != *=* && " $valued " == *" $word "* ]]; then
        ((i++))
      fi
    else
      arguments+=("$(_@PROGRAM@_dequote "$word")")
    fi
  done
  # A TABLE after a SOURCE: the source's tables, as `inspect --tables` lists them.
  if [[ ${names[${#arguments[@]}]} == TABLE && ${names[0]} == SOURCE ]]; then
    _@PROGRAM@_offer "$(@PROGRAM@ inspect --tables -- "${arguments[0]}" 2>/dev/null)" \
      "$(_@PROGRAM@_dequote "$cur")"
    return
  fi
  _@PROGRAM@_files "$cur"
}
complete -o filenames -F _@PROGRAM@ @PROGRAM@
)script";

}  // namespace

// Builds one `case` arm per command for @CASES@ and one per option with fixed values for
// @CHOICES@. The script looks at the choices first, then at `valued` and `files`, and last at the
// positionals.
std::string BashCompletion(const CLI::App& app) {
  std::vector<std::string> names;
  for (const CLI::App* command : Commands(app)) names.push_back(command->get_name());
  std::vector<std::string> top_options;
  for (const CLI::Option* option : NamedOptions(app)) {
    for (const std::string& spelling : Spellings(*option)) top_options.push_back(spelling);
  }
  std::string cases;
  std::string choices;
  for (const CLI::App* command : Commands(app)) {
    std::vector<std::string> options;
    std::vector<std::string> valued;
    std::vector<std::string> files;
    for (const CLI::Option* option : NamedOptions(*command)) {
      const std::vector<std::string> spellings = Spellings(*option);
      options.insert(options.end(), spellings.begin(), spellings.end());
      // A flag is offered by name but stays out of `valued`, so the script treats the word after
      // it as an ordinary argument.
      if (!TakesValue(*option)) continue;
      valued.insert(valued.end(), spellings.begin(), spellings.end());
      // This ties the completion to the type name a command gives its option: "FILE" brings file
      // names. A valued option with neither that name nor choices gets no suggestions.
      if (Placeholder(*option) == "FILE") {
        files.insert(files.end(), spellings.begin(), spellings.end());
      }
      const std::vector<std::string> values = Choices(*option);
      if (values.empty()) continue;
      // The script matches "command:previous word", so each spelling needs the command in front.
      // With command "export", spellings -f and --format and separator "|export:", the pattern
      // becomes "export:-f|export:--format)". The values are joined by blanks for compgen -W, so a
      // choice with a blank in it would be split.
      choices += "    " + command->get_name() + ":" +
                 Join(spellings, "|" + command->get_name() + ":") + ") _" + app.get_name() +
                 "_offer \"$(compgen -W \"" + Join(values, " ") + "\")\" \"$cur\"; return ;;\n";
    }
    // The argument of help is a command name, so this arm offers $commands, which the script has
    // set before the `case`, and only for the second word.
    if (command->get_name() == "help") {
      cases += "    help) ((COMP_CWORD == 2)) && _" + app.get_name() +
               "_offer \"$(compgen -W \"$commands\")\" \"$cur\"; return ;;\n";
      continue;
    }
    // The order and the names both matter: the script counts the arguments already typed to find
    // the current one, and compares the names with SOURCE and TABLE to offer table names.
    std::vector<std::string> positionals;
    for (const CLI::Option* positional : Positionals(*command)) {
      positionals.push_back(positional->get_name());
    }
    cases += "    " + command->get_name() + ") options=\"" + Join(options, " ") + "\" valued=\"" +
             Join(valued, " ") + "\" files=\"" + Join(files, " ") + "\" positionals=\"" +
             Join(positionals, " ") + "\" ;;\n";
  }
  // The arms end in newlines and their markers sit directly before the next line's text, so an
  // empty `choices` still leaves a valid `case`. Each replacement also runs over text inserted
  // before it, so command and option names must not contain a later marker.
  std::string script = kCompletionScript;
  ReplaceAll(&script, "@CASES@", cases);
  ReplaceAll(&script, "@CHOICES@", choices);
  ReplaceAll(&script, "@COMMANDS@", Join(names, " "));
  ReplaceAll(&script, "@TOP_OPTIONS@", Join(top_options, " "));
  ReplaceAll(&script, "@PROGRAM@", app.get_name());
  return script;
}

}  // namespace ktvcat::cli_docs
