// User-facing texts of the server's answers, in the two languages the desktop
// client asks for through "Accept-Language".

import accepts from 'accepts';

export const LANGUAGES = ['en', 'ro'];

const TEXTS = {
  en: {
    wrongCredentials: 'Wrong email or password.',
    tooManyAttempts: 'Too many sign-in attempts. Wait a minute and try again.',
    emailRequired: 'Enter your e-mail address.',
    emailInvalid: 'Enter a valid e-mail address.',
    passwordRequired: 'Enter your password.',
    refreshTokenRequired: 'The refresh token is missing.',
    refreshInvalid: 'Your session has ended. Sign in again.',
    tokenMissing: 'Sign in to continue.',
    tokenInvalid: 'Your session is not valid. Sign in again.',
    tokenExpired: 'Your session has expired.',
    pageInvalid: 'The page must be a whole number of 1 or more.',
    limitInvalid: 'The limit must be a whole number from 1 to 200.',
    phoneNotFound: "This phone isn't linked to your account.",
    messageNotFound: 'This text no longer exists.',
    notFound: 'There is nothing at this address.',
    badJson: "The request body isn't valid JSON.",
    serverError: 'Something went wrong on the server. Try again.',
    sendInvalid: "This request to send a text isn't valid.",
    recipientMissing: "Enter the recipient's number.",
    textEmpty: 'The text is empty.',
    sealedMissing: 'The sealed text is missing.',
    sealedOnly: 'This phone takes sealed texts only.',
  },
  ro: {
    wrongCredentials: 'E-mail sau parolă greșită.',
    tooManyAttempts: 'Prea multe încercări de conectare. Așteaptă un minut și încearcă din nou.',
    emailRequired: 'Introdu adresa de e-mail.',
    emailInvalid: 'Introdu o adresă de e-mail validă.',
    passwordRequired: 'Introdu parola.',
    refreshTokenRequired: 'Lipsește tokenul de reîmprospătare.',
    refreshInvalid: 'Sesiunea ta s-a încheiat. Conectează-te din nou.',
    tokenMissing: 'Conectează-te pentru a continua.',
    tokenInvalid: 'Sesiunea ta nu este validă. Conectează-te din nou.',
    tokenExpired: 'Sesiunea ta a expirat.',
    pageInvalid: 'Pagina trebuie să fie un număr întreg, cel puțin 1.',
    limitInvalid: 'Limita trebuie să fie un număr întreg între 1 și 200.',
    phoneNotFound: 'Acest telefon nu este legat de contul tău.',
    messageNotFound: 'Acest mesaj nu mai există.',
    notFound: 'Nu există nimic la această adresă.',
    badJson: 'Corpul cererii nu este JSON valid.',
    serverError: 'A apărut o eroare pe server. Încearcă din nou.',
    sendInvalid: 'Această cerere de trimitere a unui mesaj nu este validă.',
    recipientMissing: 'Introdu numărul destinatarului.',
    textEmpty: 'Mesajul este gol.',
    sealedMissing: 'Lipsește mesajul sigilat.',
    sealedOnly: 'Acest telefon primește doar mesaje sigilate.',
  },
};

/**
 * The language of a request (an express request or a plain http.IncomingMessage, such as the
 * handshake of a live connection): the client's best match among LANGUAGES, English otherwise.
 */
export function languageOf(req) {
  return accepts(req).languages(...LANGUAGES) || 'en';
}

/** The text `key` in a language of LANGUAGES. */
export function text(language, key) {
  const found = TEXTS[language]?.[key];
  if (found === undefined) throw new Error(`no text for ${key}`);
  return found;
}

/** The text `key` in the request's language. */
export function t(req, key) {
  return text(languageOf(req), key);
}
