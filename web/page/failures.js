// What went wrong, said in both languages in words a viewer can act
// on: the file and what happened to it, or what the browser lacks. A
// failure of the show's own files ends the loading (its reason under the
// start overlay's line); one of the music player's leaves a silent show.
const failure = (fr, en) => Object.assign(new Error(en), { fr, en });
const told = (error) => error !== null && typeof error === 'object' && 'en' in error;   // one of these
const unreachable = (name) => failure(`${name} n’a pas pu être téléchargé (pas de réponse du serveur)`,
  `${name} could not be fetched (no answer from the server)`);
const refused = (name, status) => failure(`${name} n’a pas pu être téléchargé (${status})`,
  `${name} could not be fetched (${status})`);
const brokenOff = (name) => failure(`${name} n’est pas arrivé entier (la connexion s’est rompue)`,
  `${name} did not arrive whole (the connection broke off)`);
const lacks = (what) => failure(`ce navigateur n’a pas ${what}`, `this browser lacks ${what}`);
