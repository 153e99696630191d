import type { Catalog } from "./en";

// Romanian texts. Same groups, keys and placeholders as the English catalog; the plural
// key also has the "_few" form that Romanian needs (0, 2–19, 101–119, …).
type RomanianCatalog = Catalog & { compose: { counter_few: string } };

export const ro = {
  start: {
    loading: "Se deschide Kestrelin…",
    unreachableTitle: "Kestrelin nu poate fi accesat acum",
    unreachableText:
      "Ești în continuare conectat la cont. Aplicația reîncearcă singură la câteva secunde sau poți încerca acum.",
    brokenTitle: "Kestrelin nu a putut porni",
  },
  auth: {
    title: "Intră în contul Kestrelin",
    subtitle:
      "Citește și trimite mesajele de pe acest computer. Le trimite chiar telefonul tău, de pe numărul tău.",
    email: "E-mail",
    password: "Parolă",
    forgot: "Ți-ai uitat parola?",
    signIn: "Intră în cont",
    signingIn: "Se deschide contul…",
    noAccount: "Nu ai încă un cont?",
    createAccount: "Creează unul gratuit",
    tooManyAttempts: "Prea multe încercări. Așteaptă un minut și încearcă din nou.",
    socialHint:
      "Intri în cont cu Google sau Facebook? Setează o parolă în panoul de control, la Cont → Securitate, apoi intră aici cu adresa ta de e-mail.",
    mock: "Mod demonstrativ: date de exemplu. Merge orice e-mail și orice parolă.",
  },
  live: {
    online: "Conectat",
    connecting: "Se conectează…",
    offline: "Neconectat",
    offlineHint: "Mesajele noi apar imediat ce conexiunea revine.",
  },
  threads: {
    search: "Caută sau scrie un număr",
    newText: "Mesaj nou",
    openNumber: "Scrie către {{number}}",
    empty: "Nicio conversație deocamdată",
    emptyText:
      "Aici apar mesajele pe care le trimiți prin Kestrelin, iar cele primite de telefonul tău, după ce pornești sincronizarea în aplicația de pe telefon.",
    noMatch: "Nicio conversație recentă cu acest număr.",
    loadOlder: "Arată conversațiile mai vechi",
    you: "Tu: ",
    unread: "Necitit",
  },
  thread: {
    pick: "Alege o conversație",
    pickText: "Sau scrie către un număr nou.",
    via: "Prin {{phone}}",
    copyNumber: "Copiază numărul",
    loadEarlier: "Arată mesajele anterioare",
    noTexts: "Încă nu ai mesaje cu acest număr. Scrie-l pe primul mai jos.",
    hiddenNumberText:
      "Acest număr este păstrat doar pe telefonul tău, așa că nu poți răspunde de aici.",
    actions: "Mai multe",
    copy: "Copiază mesajul",
    deleted: "Mesaj șters",
  },
  messages: {
    encrypted: "Mesaj criptat, se poate citi doar pe telefon",
    hiddenNumber: "Număr ascuns",
    status: {
      pending: "În așteptare",
      sent: "Trimis",
      delivered: "Livrat",
      failed: "Eșuat",
      unconfirmed: "Neconfirmat",
      received: "Primit",
    },
  },
  compose: {
    placeholder: "Scrie un mesaj",
    message: "Mesaj",
    send: "Trimite",
    sending: "Se trimite…",
    from: "De pe",
    to: "Număr de telefon",
    numberHint: "Cu prefixul țării, de exemplu +14155550123.",
    newTitle: "Mesaj nou",
    newSubtitle: "Telefonul tău îl trimite de pe numărul tău.",
    costHint: "Costă un SMS din abonamentul telefonului tău.",
    counter_one: "Caractere: {{chars}} · un SMS",
    counter_few: "Caractere: {{chars}} · SMS-uri: {{count}}",
    counter_other: "Caractere: {{chars}} · SMS-uri: {{count}}",
    enterHint: "Enter trimite, Shift+Enter adaugă un rând",
    encrypt: "Criptează pentru telefonul meu",
    encryptOn: "Criptat pentru telefonul meu",
    encryptText: "Criptat pe acest computer. Doar telefonul tău îl poate citi.",
    encryptShared:
      "Poți cripta doar pentru telefoanele tale. Acesta este asociat prin alt cont.",
    encryptUnavailable: "Criptarea necesită Kestrelin 1.0.8 sau mai nou pe telefon.",
    queued:
      "Telefonul este deconectat. Mesajul pleacă imediat ce telefonul revine și așteaptă cel mult 3 zile.",
    noAnswer:
      "Încă niciun răspuns de la Kestrelin. Verifică conversația înainte să trimiți din nou.",
    failed: "Mesajul nu a ajuns la telefonul tău. Încearcă din nou.",
    unlinked:
      "Telefonul tău a oprit accesul pentru panoul de control. Pornește-l din nou în aplicația Kestrelin (Conexiuni).",
    notConnected:
      "Nu ești conectat la Kestrelin. Verifică conexiunea la internet și încearcă din nou.",
    noPhone:
      "Asociază mai întâi un telefon: instalează Kestrelin pe telefonul tău Android și intră în acest cont.",
  },
  phones: {
    title: "Telefoane",
    count: "{{online}} din {{total}} conectate",
    online: "Conectat",
    offline: "Deconectat",
    lastSeen: "Deconectat, văzut ultima dată {{when}}",
    neverSeen: "Nu s-a conectat încă",
    default: "Principal",
    shared: "Partajat cu tine",
    unlinked: "Acces oprit de pe telefon",
    sealedOnly: "Trimite doar mesaje sigilate",
    emptyTitle: "Niciun telefon asociat încă",
    emptyText:
      "Instalează aplicația pe telefonul tău Android și intră în același cont. Telefonul apare aici de la sine.",
    getApp: "Descarcă de pe Google Play",
  },
  settings: {
    title: "Setări",
    language: "Limbă",
    appearance: "Aspect",
    light: "Luminos",
    dark: "Întunecat",
    system: "Ca pe computer",
    startup: "Pornește odată cu computerul",
    startupText: "Kestrelin pornește în zona de notificare, gata pentru mesaje noi.",
    startupStore:
      "În versiunea din Microsoft Store, activează opțiunea din Setări Windows › Aplicații › Pornire.",
    autostartFailed: "Setarea nu a putut fi schimbată.",
    tray: "Continuă să ruleze în zona de notificare",
    trayText:
      "Când închizi fereastra, Kestrelin rămâne în zona de notificare, așa că mesajele noi apar în continuare.",
    notify: "Notificări",
    notifyText: "O notificare pentru fiecare mesaj primit de telefonul tău.",
    notifyShowsText: "Arată mesajul în notificare",
    syncHint:
      "Mesajele primite de telefon ajung în această aplicație când sincronizarea este pornită în aplicația Kestrelin de pe telefon: Setări › Mesaje primite › Sincronizează mesajele primite.",
    account: "Contul tău",
    plan: "Abonament: {{plan}}",
    openDashboard: "Deschide panoul de control",
    signOut: "Ieși din cont",
    quit: "Închide Kestrelin",
    version: "Kestrelin {{version}}",
    testServer: "Server de test: {{url}}",
    mock: "Mod demonstrativ, date de exemplu",
    mockShort: "Mod demonstrativ",
  },
  update: {
    ready: "Kestrelin {{version}} e gata",
    readyText: "Repornește pentru a începe să o folosești. Durează câteva secunde.",
    restart: "Repornește",
    restartTo: "Repornește pentru a actualiza la {{version}}",
    check: "Caută actualizări",
    checking: "Se caută…",
    upToDate: "Ai cea mai nouă versiune.",
    checkFailed: "Nu s-au putut căuta actualizări. Încearcă din nou mai târziu.",
    failed: `Actualizarea nu a putut fi instalată. Încearcă din nou mai târziu sau descarcă din nou Kestrelin de pe ${__SITE_URL__}.`,
  },
  tray: {
    open: "Deschide Kestrelin",
    quit: "Închide",
  },
  notify: {
    newText: "Mesaj nou",
  },
  errors: {
    network: "Nu s-a putut face conexiunea. Verifică internetul și încearcă din nou.",
    load: "Mesajele nu s-au încărcat.",
  },
  contacts: {
    title: "Contacte",
    text: "Numele vin din agenda calculatorului. Poți importa și contactele exportate din telefon (un fișier .vcf). Ele rămân pe acest calculator.",
    import: "Importă dintr-un fișier…",
    chooseFile: "Alege fișierul cu contacte exportat din telefon",
    forget: "Uită contactele importate",
    importedCount: "Contacte importate: {{count}}",
    importedAll: "Contacte importate: {{imported}}",
    importedSkipped: "Contacte importate: {{imported}}. Intrări care nu au putut fi citite: {{skipped}}",
    importFailed: "Fișierul nu a putut fi importat",
    forgotten: "Contactele importate au fost uitate",
    forgetFailed: "Contactele importate nu au putut fi uitate",
    suggestions: "Contacte potrivite",
    notificationTitle: "{{name}} ({{number}})",
  },
  common: {
    cancel: "Anulează",
    close: "Închide",
    delete: "Șterge",
    copied: "Copiat",
    tryAgain: "Încearcă din nou",
  },
} satisfies RomanianCatalog;
