/*
 * Builds the text of the script that hooks a program into a shell's tab completion. The four
 * templates follow one protocol: the script runs the program with its request word, the words
 * before the cursor and the partial word, possibly empty. It takes the last output line, such as
 * ":4", as the directive and the lines before it as candidates, and offers nothing when bit 1 of
 * the directive is set. The bit values are written into the templates as plain numbers, so a
 * change to the directive constants or to the output format of the request command has to be
 * repeated in the templates.
 */
#include "platform/cli/completion_scripts.h"

#include <string>
#include <string_view>
#include <utility>

#include "platform/cli/completion_internal.h"

namespace platform::cli {
namespace {

// Shell scripts, with {{PROG}} (the program), {{FN}} (the program as an identifier) and {{REQ}}
// (the request command) filled in.

constexpr std::string_view kBashScript = R"SCRIPT(# bash completion for {{PROG}}
# Load it in the current shell with: source <({{PROG}} completion bash)

__{{FN}}_complete() {
    local line="${COMP_LINE:0:COMP_POINT}"
    local -a words=()
    read -r -a words <<< "$line"
    if [[ "$line" =~ [[:space:]]$ ]] || (( ${#words[@]} < 2 )); then
        words+=("")
    fi
    local cur="${words[${#words[@]}-1]}"
    local -a args=("${words[@]:1:${#words[@]}-2}")
    local out
    out=$("${COMP_WORDS[0]}" {{REQ}} "${args[@]}" "$cur" 2>/dev/null) || return 0
    local directive="${out##*:}"
    [[ "$directive" =~ ^[0-9]+$ ]] || return 0
    out="${out%:*}"
    local -a candidates=()
    local item
    while IFS= read -r item; do
        [[ -n "$item" ]] && candidates+=("${item%%$'\t'*}")
    done <<< "$out"
    (( directive & 1 )) && return 0

    # bash splits "--flag=value" at "=": its current word is then "=" or the value.
    local value="$cur" prefix=""
    [[ "$cur" == -*=* ]] && value="${cur#*=}"
    [[ "${COMP_WORDS[COMP_CWORD]}" == "=" ]] && prefix="="
    (( directive & 2 )) && compopt -o nospace 2>/dev/null
    (( directive & 32 )) && compopt -o nosort 2>/dev/null

    if (( directive & 8 )); then
        compopt -o filenames 2>/dev/null
        local ext
        for ext in "${candidates[@]}"; do
            COMPREPLY+=($(compgen -f -X "!*.${ext}" -- "$value"))
        done
        COMPREPLY+=($(compgen -d -- "$value"))
        return 0
    fi
    if (( directive & 16 )); then
        compopt -o filenames 2>/dev/null
        if (( ${#candidates[@]} > 0 )); then
            COMPREPLY=($(cd "${candidates[0]}" 2>/dev/null && compgen -d -- "$value"))
        else
            COMPREPLY=($(compgen -d -- "$value"))
        fi
        return 0
    fi

    local candidate
    for candidate in "${candidates[@]}"; do
        [[ "$candidate" == "$value"* ]] && COMPREPLY+=("$prefix$candidate")
    done
    if (( ${#COMPREPLY[@]} == 0 )) && ! (( directive & 4 )); then
        compopt -o default 2>/dev/null
    fi
    return 0
}

complete -F __{{FN}}_complete {{PROG}}
)SCRIPT";

// Command substitution drops the final newline, so the text after the last newline is the
// directive, and output of just ":4" leaves an empty candidate list. The program answers with bare
// values: for "--output=j" the candidate "json" gets the prefix "--output=" back, or zsh would not
// match it against the typed word. _describe splits name from description at the first unescaped
// colon, hence the escaping in names. The closing test matters when the file is autoloaded from
// $fpath: its body then runs as the function itself and must complete at once, while sourcing it
// only registers the function.
constexpr std::string_view kZshScript = R"SCRIPT(#compdef {{PROG}}
compdef _{{FN}} {{PROG}}

# zsh completion for {{PROG}}
# Load it in the current shell with: source <({{PROG}} completion zsh)

_{{FN}}() {
    local cur="${words[CURRENT]}" out directive line name desc prefix=""
    local -a args candidates completions options
    args=("${(@)words[2,CURRENT-1]}")
    out="$(${words[1]} {{REQ}} "${args[@]}" "$cur" 2>/dev/null)" || return 1
    directive="${${out##*$'\n'}#:}"
    [[ "$directive" == <-> ]] || return 1
    if [[ "$out" == *$'\n'* ]]; then out="${out%$'\n'*}"; else out=""; fi
    candidates=("${(@f)out}")
    (( directive & 1 )) && return 1
    [[ "$cur" == -*=* ]] && prefix="${cur%%=*}="

    if (( directive & 8 )); then
        local -a globs
        for line in "${candidates[@]}"; do
            [[ -n "$line" ]] && globs+=("*.${line%%$'\t'*}")
        done
        _files -g "(${(j:|:)globs})"
        return
    fi
    if (( directive & 16 )); then
        if [[ -n "${candidates[1]}" ]]; then
            _files -W "${candidates[1]%%$'\t'*}" -/
        else
            _files -/
        fi
        return
    fi

    for line in "${candidates[@]}"; do
        [[ -z "$line" ]] && continue
        name="${line%%$'\t'*}"
        desc=""
        [[ "$line" == *$'\t'* ]] && desc="${line#*$'\t'}"
        name="${prefix}${name}"
        name="${name//:/\\:}"
        if [[ -n "$desc" ]]; then
            completions+=("${name}:${desc}")
        else
            completions+=("${name}")
        fi
    done
    if (( ${#completions} == 0 )); then
        (( directive & 4 )) && return 1
        _files
        return
    fi
    (( directive & 2 )) && options+=(-S '')
    if (( directive & 32 )); then
        _describe -V 'completions' completions "${options[@]}"
    else
        _describe 'completions' completions "${options[@]}"
    fi
}

if [ "$funcstack[1]" = "_{{FN}}" ]; then
    _{{FN}} "$@"
fi
)SCRIPT";

// The request function leaves its result in two global variables, starting from directive 1 and no
// candidates, so that each early return means "offer nothing" and no result of an earlier request
// survives. The candidate list and the file condition are evaluated separately, and both make
// their own request. File names need an empty candidate list and neither bit of 5, which is 1
// (error) plus 4 (no files). Quoting "$current" keeps an empty word as an argument. Existing
// completions of the program are erased first, so loading the script twice does not double them.
constexpr std::string_view kFishScript = R"SCRIPT(# fish completion for {{PROG}}
# Load it in the current shell with: {{PROG}} completion fish | source

function __{{FN}}_request
    set -g __{{FN}}_directive 1
    set -g __{{FN}}_candidates
    set -l tokens (commandline -opc)
    set -l current (commandline -ct)
    set -l program $tokens[1]
    set -e tokens[1]
    set -l out ($program {{REQ}} $tokens "$current" 2>/dev/null)
    test (count $out) -gt 0; or return
    set -l last $out[-1]
    set -e out[-1]
    string match -qr '^:[0-9]+$' -- $last; or return
    set -g __{{FN}}_directive (string sub -s 2 -- $last)
    set -g __{{FN}}_candidates $out
end

function __{{FN}}_candidates
    __{{FN}}_request
    set -l directive $__{{FN}}_directive
    test (math "bitand($directive, 1)") -eq 0; or return
    set -l current (commandline -ct)
    set -l prefix ""
    if string match -qr -- '^-[^=]*=' "$current"
        set prefix (string replace -r -- '=.*' '=' "$current")
    end
    if test (math "bitand($directive, 8)") -ne 0
        for ext in $__{{FN}}_candidates
            __fish_complete_suffix .$ext
        end
        return
    end
    if test (math "bitand($directive, 16)") -ne 0
        __fish_complete_directories "$current"
        return
    end
    for candidate in $__{{FN}}_candidates
        printf '%s%s\n' "$prefix" "$candidate"
    end
end

function __{{FN}}_files_wanted
    __{{FN}}_request
    test (count $__{{FN}}_candidates) -eq 0; and test (math "bitand($__{{FN}}_directive, 5)") -eq 0
end

complete -c {{PROG}} -e
complete -c {{PROG}} -f -a '(__{{FN}}_candidates)'
complete -c {{PROG}} -n '__{{FN}}_files_wanted' -F
)SCRIPT";

// For "app get po" the elements before the cursor are app, get and po; the program is split off
// and po is dropped again, because the partial word is passed separately. The count checks guard
// the ranges: 0..-1 in PowerShell counts backwards, so with a single output line it would pick up
// the directive as a candidate. Escaping the typed value keeps characters such as [ or * from
// acting as wildcards. Text with blanks is put in single quotes, with inner quotes doubled. Of the
// directive, only bit 1 is acted on here.
constexpr std::string_view kPowerShellScript = R"SCRIPT(# powershell completion for {{PROG}}
# Load it in the current shell with: {{PROG}} completion powershell | Out-String | Invoke-Expression

Register-ArgumentCompleter -Native -CommandName '{{PROG}}' -ScriptBlock {
    param($WordToComplete, $CommandAst, $CursorPosition)
    $words = @()
    foreach ($element in $CommandAst.CommandElements) {
        if ($element.Extent.StartOffset -lt $CursorPosition) { $words += $element.Extent.Text }
    }
    $program = $words[0]
    $arguments = @()
    if ($words.Count -gt 1) { $arguments = @($words[1..($words.Count - 1)]) }
    if ($WordToComplete -ne '') {
        if ($arguments.Count -gt 1) { $arguments = @($arguments[0..($arguments.Count - 2)]) } else { $arguments = @() }
    }
    # Older PowerShell drops empty arguments to programs; a quoted pair survives as one.
    $partial = $WordToComplete
    if ($partial -eq '' -and $PSVersionTable.PSVersion -lt [version]'7.3') { $partial = '""' }
    $out = @(& $program {{REQ}} @arguments $partial 2>$null)
    if ($out.Count -eq 0) { return }
    if ($out[-1] -notmatch '^:(\d+)$') { return }
    $directive = [int]$Matches[1]
    if ($directive -band 1) { return }
    $candidates = @()
    if ($out.Count -gt 1) { $candidates = @($out[0..($out.Count - 2)]) }
    $prefix = ''
    $value = $WordToComplete
    if ($WordToComplete -match '^(-[^=]*=)(.*)$') { $prefix = $Matches[1]; $value = $Matches[2] }
    $pattern = [WildcardPattern]::Escape($value) + '*'
    foreach ($line in $candidates) {
        $parts = $line -split "`t", 2
        $name = $parts[0]
        if (-not $name -or $name -notlike $pattern) { continue }
        $description = $name
        if ($parts.Count -gt 1 -and $parts[1]) { $description = $parts[1] }
        $text = $prefix + $name
        if ($text -match '\s') { $text = "'" + ($text -replace "'", "''") + "'" }
        [System.Management.Automation.CompletionResult]::new($text, $name, 'ParameterValue', $description)
    }
}
)SCRIPT";

// Maps a program name to characters that shell function names accept, so "my-tool" becomes
// "my_tool". A leading digit may stay, since the templates put an underscore before each use.
std::string Identifier(std::string_view program) {
  std::string out;
  for (char c : program) {
    // Spelled-out ASCII ranges do not depend on the locale. The test is per byte, so a two-byte
    // UTF-8 character turns into two underscores.
    const bool plain =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    out += plain ? c : '_';
  }
  return out;
}

// Replaces the placeholders by plain search, which leaves the many other braces of shell syntax
// untouched; a format call would need all of them doubled.
std::string Fill(std::string_view script, std::string_view program, std::string_view request) {
  std::string out(script);
  // The name stays as given where the shell must recognise the command, and takes its identifier
  // form inside function names.
  const std::pair<std::string_view, std::string> fields[] = {
      {"{{PROG}}", std::string(program)},
      {"{{FN}}", Identifier(program)},
      {"{{REQ}}", std::string(request)},
  };
  for (const auto& [placeholder, value] : fields) {
    // The search resumes behind the inserted value, so a value containing its own placeholder
    // cannot loop forever. With "app", the placeholder at offset 9 of "source <({{PROG}}
    // completion bash)" shrinks from 8 characters to 3 and the search goes on at 12.
    for (std::size_t at = out.find(placeholder); at != std::string::npos;
         at = out.find(placeholder, at + value.size())) {
      out.replace(at, placeholder.size(), value);
    }
  }
  return out;
}

}  // namespace

// The shell name must match exactly, in lower case. A further shell needs a branch here as well as
// an entry in the table of NewCompletionCommand, which passes its names on to this function.
std::string CompletionScript(std::string_view shell, std::string_view program, bool descriptions) {
  // The choice is baked into the script: the request word tells the program at each completion
  // whether to print the part after the tab.
  const std::string_view request = descriptions ? kCompleteCommand : kCompleteNoDescCommand;
  // Bash takes the request without descriptions whatever the caller asked for, as its script cuts
  // each candidate at the tab.
  if (shell == "bash") return Fill(kBashScript, program, kCompleteNoDescCommand);
  if (shell == "zsh") return Fill(kZshScript, program, request);
  if (shell == "fish") return Fill(kFishScript, program, request);
  if (shell == "powershell") return Fill(kPowerShellScript, program, request);
  // An unknown shell gives an empty string, not an error.
  return {};
}

}  // namespace platform::cli
