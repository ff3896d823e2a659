#pragma once
#include <QString>

// User passwords are kept as salted Argon2id hashes (libsodium), never in the
// clear.
QString HashPassword(const QString &password);
bool VerifyPassword(const QString &storedHash, const QString &password);
bool LooksLikePasswordHash(const QString &stored);
