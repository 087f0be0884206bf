#include "tools/cli_docs/cli_docs.h"

#include <sstream>
#include <vector>

namespace ktvcat::cli_docs {
namespace {

std::vector<const CLI::App*> Commands(const CLI::App& app) { return app.get_subcommands({}); }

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
  std::vector<std::string> names;
  for (const std::string& name : option.get_snames()) names.push_back("-" + name);
  for (const std::string& name : option.get_lnames()) names.push_back("--" + name);
  return names;
}

// The fixed values of an option checked with CLI::IsMember ("TEXT:{csv,jsonl}"), or none.
std::vector<std::string> Choices(const CLI::Option& option) {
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
  const std::string type = option.get_type_name();
  const std::string name = type.substr(0, type.find(':'));
  for (const char* generic : {"", "TEXT", "INT", "UINT", "FLOAT", "NUMBER"}) {
    if (name == generic) return "VALUE";
  }
  return name;
}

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

void ReplaceAll(std::string* text, std::string_view from, std::string_view to) {
  for (size_t at = text->find(from); at != std::string::npos;
       at = text->find(from, at + to.size())) {
    text->replace(at, from.size(), to);
  }
}

}  // namespace

std::string RoffEscape(std::string_view text) {
  std::string out;
  bool line_start = true;
  for (char c : text) {
    if (line_start && (c == '.' || c == '\'')) out += "\\&";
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
    text += ".B " + RoffEscape(Usage(app, *command)) + "\n.br\n";
  }
  return text;
}

std::string CommandsSection(const CLI::App& app) {
  std::string text;
  for (const CLI::App* command : Commands(app)) {
    text += ".SS \"" + RoffEscape(Usage(app, *command)) + "\"\n";
    text += RoffEscape(command->get_description()) + ".\n";
    for (const CLI::Option* positional : Positionals(*command)) {
      text += ".TP\n.I " + RoffEscape(positional->get_name()) + "\n" +
              RoffEscape(positional->get_description()) + "\n";
    }
    for (const CLI::Option* option : NamedOptions(*command)) {
      if (option->get_lnames() == std::vector<std::string>{"help"}) continue;
      text += ".TP\n.B " + RoffEscape(Join(Spellings(*option), ", "));
      if (TakesValue(*option)) text += " \\fI" + RoffEscape(Placeholder(*option)) + "\\fR";
      text += "\n" + RoffEscape(option->get_description()) + "\n";
    }
    const std::string footer = command->get_footer();
    if (!footer.empty()) {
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
  ReplaceAll(&page, "@SYNOPSIS@\n", SynopsisSection(app));
  ReplaceAll(&page, "@COMMANDS@\n", CommandsSection(app));
  ReplaceAll(&page, "@VERSION@", version);
  return page;
}

std::string BashCompletion(const CLI::App& app) {
  std::vector<std::string> names;
  for (const CLI::App* command : Commands(app)) names.push_back(command->get_name());
  std::vector<std::string> top_options;
  for (const CLI::Option* option : NamedOptions(app)) {
    for (const std::string& spelling : Spellings(*option)) top_options.push_back(spelling);
  }
  const std::string program = app.get_name();
  std::string script = "# bash completion for " + program +
                       " (generated from its command line by tools/cli_docs)\n"
                       "_" +
                       program +
                       "() {\n"
                       "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
                       "  local commands=\"" +
                       Join(names, " ") +
                       "\"\n"
                       "  if ((COMP_CWORD == 1)); then\n"
                       "    COMPREPLY=($(compgen -W \"$commands " +
                       Join(top_options, " ") +
                       "\" -- \"$cur\"))\n"
                       "    return\n"
                       "  fi\n"
                       "  local options=\"\" valued=\"\" files=\"\" positionals=\"\"\n"
                       "  case ${COMP_WORDS[1]} in\n";
  std::string choices;
  for (const CLI::App* command : Commands(app)) {
    std::vector<std::string> options;
    std::vector<std::string> valued;
    std::vector<std::string> files;
    for (const CLI::Option* option : NamedOptions(*command)) {
      const std::vector<std::string> spellings = Spellings(*option);
      options.insert(options.end(), spellings.begin(), spellings.end());
      if (!TakesValue(*option)) continue;
      valued.insert(valued.end(), spellings.begin(), spellings.end());
      if (Placeholder(*option) == "FILE")
        files.insert(files.end(), spellings.begin(), spellings.end());
      const std::vector<std::string> values = Choices(*option);
      if (values.empty()) continue;
      choices += "    " + command->get_name() + ":" +
                 Join(spellings, "|" + command->get_name() + ":") + ") COMPREPLY=($(compgen -W \"" +
                 Join(values, " ") + "\" -- \"$cur\")); return ;;\n";
    }
    if (command->get_name() == "help") {
      script +=
          "    help) ((COMP_CWORD == 2)) && COMPREPLY=($(compgen -W \"$commands\" -- \"$cur\"))"
          "; return ;;\n";
      continue;
    }
    std::vector<std::string> positionals;
    for (const CLI::Option* positional : Positionals(*command)) {
      positionals.push_back(positional->get_name());
    }
    script += "    " + command->get_name() + ") options=\"" + Join(options, " ") + "\" valued=\"" +
              Join(valued, " ") + "\" files=\"" + Join(files, " ") + "\" positionals=\"" +
              Join(positionals, " ") + "\" ;;\n";
  }
  // A TABLE argument completes the tables of the SOURCE before it, as
  // `inspect --tables` lists them; the value of an option completes files
  // only where it is a FILE, nothing for the free values (a time, a list).
  script +=
      "    *) return ;;\n"
      "  esac\n"
      "  case ${COMP_WORDS[1]}:$prev in\n" +
      choices +
      "  esac\n"
      "  if [[ \" $valued \" == *\" $prev \"* ]]; then\n"
      "    [[ \" $files \" == *\" $prev \"* ]] && COMPREPLY=($(compgen -f -- \"$cur\"))\n"
      "    return\n"
      "  fi\n"
      "  if [[ $cur == -* ]]; then\n"
      "    COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
      "    return\n"
      "  fi\n"
      "  local i word arguments=() names=($positionals)\n"
      "  for ((i = 2; i < COMP_CWORD; i++)); do\n"
      "    word=${COMP_WORDS[i]}\n"
      "    if [[ $word == -* ]]; then\n"
      "      [[ \" $valued \" == *\" $word \"* ]] && ((i++))\n"
      "    else\n"
      "      arguments+=(\"$word\")\n"
      "    fi\n"
      "  done\n"
      "  if [[ ${names[${#arguments[@]}]} == TABLE && ${names[0]} == SOURCE ]]; then\n"
      "    local IFS=$'\\n'\n"
      "    COMPREPLY=($(compgen -W \"$(" +
      program +
      " inspect --tables -- \"${arguments[0]}\" 2>/dev/null)\" -- \"$cur\"))\n"
      "    return\n"
      "  fi\n"
      "  COMPREPLY=($(compgen -f -- \"$cur\"))\n"
      "}\n"
      "complete -o filenames -F _" +
      program + " " + program + "\n";
  return script;
}

}  // namespace ktvcat::cli_docs
