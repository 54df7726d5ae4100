#!/usr/bin/env bash
# The signing tool as a vendor uses it: an encrypted key, a statement for a
# package, and its check, which refuses another product, a changed package
# and a missing passphrase.
#   quorvel-sign-test.sh PATH-TO-quorvel-sign
set -euo pipefail
sign=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
refuses() {
  if "$@" 2>err; then echo "accepted: $*"; exit 1; fi
}

export RELEASE_PASS='correct horse'
"$sign" keygen key.pem --passphrase-env RELEASE_PASS >pub
grep -q -- '-----BEGIN ENCRYPTED PRIVATE KEY-----' key.pem
head -c 100000 /dev/urandom >DirevidUreziv.cab
refuses "$sign" statement key.pem DirevidUreziv.cab --product Quorvel --release 5
grep -q 'passphrase' err
echo 'correct horse' >pass
# A key is never written unencrypted unless asked for; with no passphrase
# given, it is typed (twice) on the terminal, never echoed.
refuses setsid -w "$sign" keygen plain.pem </dev/null
grep -q -- '--no-passphrase' err
[ ! -e plain.pem ]
# Runs a command on a terminal of its own, typing "typed secret" after each
# prompt that ends in ": ", and prints what the terminal showed.
on_terminal() {
  python3 - "$@" <<'PY'
import os, pty, sys
pid, fd = pty.fork()
if pid == 0:
    os.execv(sys.argv[1], sys.argv[1:])
shown = b""
while True:
    try:
        chunk = os.read(fd, 1024)
    except OSError:
        break
    if not chunk:
        break
    shown += chunk
    if shown.endswith(b": "):
        os.write(fd, b"typed secret\n")
os.waitpid(pid, 0)
sys.stdout.write(shown.decode())
PY
}
on_terminal "$sign" keygen typed.pem >typed.out
grep -q -- '-----BEGIN ENCRYPTED PRIVATE KEY-----' typed.pem
grep -q 'same passphrase again' typed.out
if grep -q 'typed secret' typed.out; then echo "the passphrase was echoed"; exit 1; fi
on_terminal "$sign" pubkey typed.pem | grep -q "$(cat typed.pem.pub)"
"$sign" statement key.pem DirevidUreziv.cab --product Quorvel --release 5 --passphrase-file pass
# Expires 30 days from now by default.
expires=$(sed -n 's/^expires //p' DirevidUreziv.cab.release)
days=$((($(date -u -d "$expires" +%s) - $(date -u +%s) + 3600) / 86400))
[ "$days" = 30 ] || { echo "expires in $days days"; exit 1; }
# Updaters take statements expiring at most 45 days ahead; so does the tool.
refuses "$sign" statement key.pem DirevidUreziv.cab --product Quorvel --release 5 --passphrase-file pass --days 46
refuses "$sign" statement key.pem DirevidUreziv.cab --product Quorvel --release 5 --passphrase-file pass \
  --expires "$(date -u -d '+46 days' +%Y-%m-%dT%H:%M:%SZ)"
grep -q '45 days' err

"$sign" check DirevidUreziv.cab --key "$(cat pub)" --product Quorvel
# The statement names the package it was made for, and a renamed copy fails.
grep -qx 'package DirevidUreziv.cab' DirevidUreziv.cab.release
cp DirevidUreziv.cab Renamed.cab
refuses "$sign" check Renamed.cab --key pub --statement DirevidUreziv.cab.release
grep -q 'another package' err
# Updaters of earlier versions read the earlier format, without the package.
"$sign" statement key.pem DirevidUreziv.cab --product Quorvel --release 5 --passphrase-file pass \
  --format-1 --output old.release
head -1 old.release | grep -qx 'quorvel-release 1'
"$sign" check Renamed.cab --key pub --statement old.release >/dev/null 2>&1
"$sign" statement key.pem DirevidUreziv.cab --product Quorvel --release 5 --passphrase-file pass \
  --channel beta --output beta.release
refuses "$sign" check DirevidUreziv.cab --key pub --statement beta.release
"$sign" check DirevidUreziv.cab --key pub --statement beta.release --channel beta
# A delta statement is checked only as a delta from its base.
"$sign" statement key.pem DirevidUreziv.cab --product Quorvel --release 5 --passphrase-file pass \
  --base 4 --output delta.release
grep -qx 'base 4' delta.release
refuses "$sign" check DirevidUreziv.cab --key pub --statement delta.release
"$sign" check DirevidUreziv.cab --key pub --statement delta.release --base 4
refuses "$sign" statement key.pem DirevidUreziv.cab --product Quorvel --release 5 --passphrase-file pass --base 5
refuses "$sign" check DirevidUreziv.cab --key pub --product 'Quorvel Pro'
refuses "$sign" check DirevidUreziv.cab --key "$("$sign" keygen other.pem --no-passphrase)"
"$sign" check DirevidUreziv.cab --key pub 2>err
grep -q 'no --product given: accepted .* Quorvel' err
echo x >>DirevidUreziv.cab
refuses "$sign" check DirevidUreziv.cab --key pub
grep -q 'digest' err

# Key documents: two roots (both must sign), a release key, a freshness key.
for k in root1 root2 rel rel2 fr; do "$sign" keygen $k.pem --no-passphrase >/dev/null; done
roots=(--product Quorvel --root root1.pem.pub --root root2.pem.pub --threshold 2)
"$sign" keys 1.keys --number 1 "${roots[@]}" --release-key rel.pem.pub --freshness-key fr.pem.pub \
  --max-jump 3 --sign root1.pem
refuses "$sign" check-keys 1.keys "${roots[@]}"
grep -q 'not signed by enough root keys' err
"$sign" cosign 1.keys root2.pem
"$sign" check-keys 1.keys "${roots[@]}" | grep -qx "release $(cat rel.pem.pub)"
"$sign" statement rel.pem DirevidUreziv.cab --product Quorvel --release 6 --roles --days 400 --output role.release
"$sign" fresh fr.pem --product Quorvel --package DirevidUreziv.cab --release 6 --keys 1
role=(--statement role.release --root root1.pem.pub --root root2.pem.pub --threshold 2 --product Quorvel)
"$sign" check DirevidUreziv.cab "${role[@]}" --chain 1.keys --installed 3
refuses "$sign" check DirevidUreziv.cab "${role[@]}" --chain 1.keys --installed 2
grep -q 'further above the installed one' err
# Document 2 revokes the release key: its statements no longer count, and a
# freshness statement naming document 2 is refused by a copy not shown it.
"$sign" keys 2.keys --number 2 "${roots[@]}" --release-key rel2.pem.pub --freshness-key fr.pem.pub \
  --sign root1.pem --sign root2.pem
"$sign" fresh fr.pem --product Quorvel --package DirevidUreziv.cab --release 6 --keys 2
refuses "$sign" check DirevidUreziv.cab "${role[@]}" --chain 1.keys
grep -q 'newer than the newest one taken' err
refuses "$sign" check DirevidUreziv.cab "${role[@]}" --chain 1.keys --chain 2.keys
grep -q 'does not verify' err
refuses "$sign" fresh fr.pem --product Quorvel --package DirevidUreziv.cab --release 6 --keys 2 --days 46
# Files are replaced whole and never written through a link.
echo kept >elsewhere
ln -s elsewhere linked.fresh
"$sign" fresh fr.pem --product Quorvel --package DirevidUreziv.cab --release 6 --keys 2 --output linked.fresh
[ "$(cat elsewhere)" = kept ] && [ ! -L linked.fresh ] && grep -q '^quorvel-fresh 1$' linked.fresh
echo "quorvel-sign: ok"
