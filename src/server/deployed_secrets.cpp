// The credential store's look-ups that read the deployment's key and stored secrets. Kept apart
// from the cipher so the deployment-data generator links without a deployment set.
#include "deploy/deployment.h"
#include "server/secret_vault.h"

namespace resbok::server {

QString RevealSecret(const QByteArray& stored, TSecretId id)
{
    SecretScratch scratch;
    return RevealSecretWith(stored, id, deploy::deployment().storeKey, scratch);
}

QString RevealStoredSecret(TSecretId id)
{
    const auto& secret = deploy::deployment().secrets[static_cast<std::size_t>(id)];
    if (secret.data == nullptr || secret.size == 0)
        return {};
    // fromRawData: the stored constant is read in place, never copied into a buffer to wipe.
    return RevealSecret(QByteArray::fromRawData(reinterpret_cast<const char*>(secret.data), qsizetype(secret.size)), id);
}

QString GetFolderSecret(TSecretId id)
{
    switch (id) {
    case TSecretId::sidFtpHost:
    case TSecretId::sidKavlonUser:
    case TSecretId::sidKavlonPassword:
    case TSecretId::sidQuindleUser:
    case TSecretId::sidQuindlePassword:
        return RevealStoredSecret(id);
    default:
        return {};
    }
}

} // namespace resbok::server
