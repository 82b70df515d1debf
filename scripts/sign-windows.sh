#!/usr/bin/env bash
# Signs one file of the Windows packages in place with Authenticode (osslsigncode): a
# program, an installer or a Windows Installer package, with a SHA-256 digest. The
# certificate comes from the environment, as scripts/package-windows.sh passes it on:
#   VORN_SIGN_CERT, VORN_SIGN_KEY  the certificate (PEM or DER, its chain after it) and its
#                                  private key
#   VORN_SIGN_PKCS12               or both in one PKCS#12 file (.pfx, .p12)
#   VORN_SIGN_PASS_FILE            a file whose first line is the key's passphrase, or
#   VORN_SIGN_PASS                 the passphrase itself (neither: a key without one)
#   VORN_TIMESTAMP_URL             an RFC 3161 time-stamping service; none by default, and
#                                  the signature then holds for the certificate's life only
#   VORN_SIGN_DESCRIPTION          the name the signature gives the file (default: Vorn)
#   VORN_SIGN_URL                  the address the signature gives (default: none)
#
#   scripts/sign-windows.sh FILE
#
# The signed copy is written beside FILE and replaces it only when signing succeeded.
set -euo pipefail

[ $# = 1 ] || { echo "usage: $0 FILE" >&2; exit 2; }
file=$1
args=(sign -h sha256 -n "${VORN_SIGN_DESCRIPTION:-Vorn}")
[ -z "${VORN_SIGN_URL:-}" ] || args+=(-i "$VORN_SIGN_URL")
if [ -n "${VORN_SIGN_PKCS12:-}" ]; then
    args+=(-pkcs12 "$VORN_SIGN_PKCS12")
elif [ -n "${VORN_SIGN_CERT:-}" ] && [ -n "${VORN_SIGN_KEY:-}" ]; then
    args+=(-certs "$VORN_SIGN_CERT" -key "$VORN_SIGN_KEY")
else
    echo "$0: no certificate (VORN_SIGN_CERT and VORN_SIGN_KEY, or VORN_SIGN_PKCS12)" >&2
    exit 2
fi
[ -z "${VORN_TIMESTAMP_URL:-}" ] || args+=(-ts "$VORN_TIMESTAMP_URL")

signed=$file.signing
trap 'rm -f "$signed"' EXIT
rm -f "$signed"
# The passphrase reaches osslsigncode through a pipe, never its command line.
if [ -n "${VORN_SIGN_PASS_FILE:-}" ]; then
    osslsigncode "${args[@]}" -readpass "$VORN_SIGN_PASS_FILE" -in "$file" -out "$signed" >&2
elif [ -n "${VORN_SIGN_PASS:-}" ]; then
    osslsigncode "${args[@]}" -readpass <(printf '%s\n' "$VORN_SIGN_PASS") -in "$file" \
        -out "$signed" >&2
else
    osslsigncode "${args[@]}" -in "$file" -out "$signed" >&2
fi
chmod --reference="$file" "$signed"
mv -f "$signed" "$file"
