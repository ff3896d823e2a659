/*
 * Turns a password into a libsodium Argon2 hash string and checks a typed password against one.
 * Each entry starts the library first. The stored string carries its own salt and cost limits, so
 * verifying needs no other setting.
 */
#include "passwords.h"
#include "apperror.h"

#include <sodium.h>

namespace {
void initSodium()
{
    // A function-local static runs sodium_init once; a failure is remembered, so every later call
    // throws.
    static const bool ok = sodium_init() >= 0;
    if (!ok)
        throw AppError(QStringLiteral("The password library could not be started"));
}
} // namespace

QString HashPassword(const QString &password)
{
    initSodium();
    const QByteArray pw = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    // Interactive limits: a login must not keep the administrator waiting.
    if (crypto_pwhash_str(out, pw.constData(), pw.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw AppError(QStringLiteral("Out of memory while hashing the password"));
    return QString::fromLatin1(out);
}

bool VerifyPassword(const QString &storedHash, const QString &password)
{
    initSodium();
    // Empty or plain-text values fail here without reaching libsodium.
    if (!LooksLikePasswordHash(storedHash))
        return false;
    const QByteArray h = storedHash.toLatin1();
    const QByteArray pw = password.toUtf8();
    return crypto_pwhash_str_verify(h.constData(), pw.constData(), pw.size()) == 0;
}

bool LooksLikePasswordHash(const QString &stored)
{
    return stored.startsWith(QLatin1String("$argon2")) && stored.size() < crypto_pwhash_STRBYTES;
}
