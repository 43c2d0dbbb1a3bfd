#!/bin/sh
# Fails when a manual page or a reference page lists the exit statuses and messages otherwise
# than the program's header defines them: the host reads both, so each page must list them as
# they are. Checked, for a page in man(7) form (*.1) or in Markdown (*.md):
#   - every message text of the header appears in the page;
#   - the page's status entries (the EXIT STATUS section's tags; the rows of a Markdown table
#     whose first column is headed "...status...") are exactly the header's statuses, and a
#     negative one shows the process status the shell sees, "-2 (254)";
#   - where the header pairs a status with its message, that status's entry carries it.
# Usage: check_statuses_documented.sh HEADER PAGE...
header=$1
shift
status=0

work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT

# From the header: "value" per status, "value<TAB>message" per pair, one message per line.
awk '
    /^[[:space:]]*(inline[[:space:]]+)?(constexpr[[:space:]]+)?(int[[:space:]]+)?k[A-Za-z]+ = -?[0-9]+[,;]/ {
        line = $0; sub(/^[^k]*/, "", line); name = line; sub(/ .*/, "", name)
        value = line; sub(/^[^=]*= */, "", value); sub(/[,;].*/, "", value)
        values[name] = value; print value > statuses
    }
    /const char\* k[A-Za-z]+ = ".*";/ {
        name = $0; sub(/^.*const char\* /, "", name); sub(/ .*/, "", name)
        text = $0; sub(/^[^"]*"/, "", text); sub(/";[^"]*$/, "", text)
        texts[name] = text; print text > messages
    }
    /\{k[A-Za-z]+, msg::k[A-Za-z]+\}/ {
        pair = $0; sub(/^[^{]*\{/, "", pair); sub(/\}.*$/, "", pair)
        split(pair, parts, /, msg::/)
        pairs[parts[1]] = parts[2]
    }
    END { for (s in pairs) printf "%s\t%s\n", values[s], texts[pairs[s]] > paired }
' statuses="$work/statuses" messages="$work/messages" paired="$work/paired" "$header"
[ -s "$work/statuses" ] || { echo "$header: no statuses found"; exit 1; }
sort -u "$work/statuses" -o "$work/statuses"
touch "$work/messages" "$work/paired"

for page in "$@"; do
    # The page as text, one long line per paragraph, blanks squeezed; then its status entries
    # as "status<TAB>process status<TAB>text".
    case $page in
    *.md)
        tr -s ' ' < "$page" > "$work/text"
        awk -F '|' '
            /^\|/ {
                first = $2; gsub(/^ +| +$/, "", first)
                if (!table) { table = 1; statusTable = (tolower(first) ~ /status/); next }
                if (!statusTable || first ~ /^-+$/) next
                if (first !~ /^-?[0-9]+( \([0-9]+\))?$/) next
                code = first; sub(/ .*/, "", code)
                shown = first; sub(/^[^(]*\(?/, "", shown); sub(/\)$/, "", shown)
                rest = $0; sub(/^\|[^|]*\|/, "", rest)
                printf "%s\t%s\t%s\n", code, shown, rest
                next
            }
            { table = 0 }
        ' "$work/text" > "$work/entries"
        ;;
    *)
        MANWIDTH=4000 LC_ALL=C.UTF-8 man -l "$page" 2>/dev/null | tr -s ' ' > "$work/text"
        awk '
            /^[A-Z]/ { on = ($0 == "EXIT STATUS"); next }
            !on { next }
            /^ ?$/ { if (code != "") printf "%s\t%s\t%s\n", code, shown, body; code = ""; next }
            code == "" && /^ -?[0-9]+( \([0-9]+\))?( |$)/ {
                code = $1; shown = ""; body = $0
                if ($2 ~ /^\([0-9]+\)$/) { shown = $2; gsub(/[()]/, "", shown) }
                next
            }
            code != "" { body = body $0 }
            END { if (code != "") printf "%s\t%s\t%s\n", code, shown, body }
        ' "$work/text" > "$work/entries"
        ;;
    esac

    while IFS= read -r message; do
        if ! grep -qF -- "$(printf '%s' "$message" | tr -s ' ')" "$work/text"; then
            printf '%s: message missing: "%s"\n' "$page" "$message"
            status=1
        fi
    done < "$work/messages"

    cut -f1 "$work/entries" | sort -u > "$work/listed"
    for code in $(comm -23 "$work/statuses" "$work/listed"); do
        printf '%s: exit status %s not listed\n' "$page" "$code"
        status=1
    done
    for code in $(comm -13 "$work/statuses" "$work/listed"); do
        printf '%s: lists exit status %s, which the program does not have\n' "$page" "$code"
        status=1
    done
    while IFS="$(printf '\t')" read -r code shown rest; do
        case $code in
        -*) if [ "$shown" != "$((256 + code))" ]; then
                printf '%s: exit status %s shown as (%s), the shell sees %s\n' "$page" "$code" "$shown" "$((256 + code))"
                status=1
            fi ;;
        esac
    done < "$work/entries"
    while IFS="$(printf '\t')" read -r code message; do
        message=$(printf '%s' "$message" | tr -s ' ')
        if ! awk -F '\t' -v code="$code" '$1 == code' "$work/entries" | grep -qF -- "$message"; then
            printf '%s: exit status %s does not give its message "%s"\n' "$page" "$code" "$message"
            status=1
        fi
    done < "$work/paired"
done
exit $status
