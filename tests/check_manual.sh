#!/usr/bin/env bash
# The user manual is plain 7-bit RTF that declares code page 1250, and an RTF reader (unrtf)
# gets back its Slovak text with every accent and every value of the settings store.
#   check_manual.sh <sentinex.rtf>
set -euo pipefail
rtf="$1"
head -c 30 "$rtf" | grep -q '^{\\rtf1\\ansi\\ansicpg1250' || { echo "FAIL: no RTF header with code page 1250"; exit 1; }
if LC_ALL=C grep -q '[^[:print:][:space:]]' "$rtf"; then echo "FAIL: bytes outside 7-bit ASCII"; exit 1; fi
unrtf --html "$rtf" 2>/dev/null | /usr/bin/python3 -c '
import html, re, sys
text = html.unescape(re.sub(r"<[^>]+>", " ", sys.stdin.read()))
text = re.sub(r"\s+", " ", text)
needed = [
    "používateľská príručka", "Štart !", "Stop !", "IP adresy", "Nastavenia", "Zatvoriť formulár",
    "Prehrať zvukovú výstrahu", "Zonam reportov", "Spúšťať pri štarte", "net.ipv4.ping_group_range",
    "cmake --install build --prefix", "sentimail.txt", "tabip.dbf", "13_12_2026", "10_0_0_7.TXT",
    "Konto POP3", "anonymous", "oblasť oznámení", "✓",
    "Interval", "Dir", "alert", "ExtProgram", "SMTPMeno", "AnonFtpPassword", "MailFrom",
    "HeloName", "NetWaitSec", "NetCheckSec", "MailWaitSec", "SupportMail", "Author", "sentinex@localhost",
    "Rozšírené", "AlertConfirm", "AlertRemind", "AlertOnePerOutage", "AlertRecovery", "alertstate.json",
    "SENTINEX_SERVER", "SENTINEX_CHECK", "SENTINEX_STATE", "SENTINEX_DETAIL", "SENTINEX_SINCE",
    "je opat dostupna", "opäť dostupný, výpadok trval",
    "MetricsPort", "MetricsAddress", "ConcurrentWalk", "Kontrolovať servery súbežne", "Ipv6", "Servery aj cez IPv6", "[IPv6:…]", "autentifikáciu", "--export-servers", "--import-servers", "--with-passwords",
    "HTTPPATH", "HTTPCODES", "HTTPTEXT", "stav 503, očakávaný 200-399",
]
missing = [word for word in needed if word not in text]
if missing:
    print("FAIL: the reader does not give back:", missing)
    sys.exit(1)
print("manual ok:", len(text.split()), "words")
'
