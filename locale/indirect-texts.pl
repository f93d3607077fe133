#!/usr/bin/perl
# Prints, in the catalogue format, the program texts that reach translation
# through a variable and so escape xgettext's keyword search: the captions
# given to the form base's constructor, the named text constants handed to
# a translating call somewhere in the sources, the items of the text arrays
# that fill lists and labels (names ending in "Items" or "Labels", or a local
# "items") or that are translated by index or item by item, the fields of
# table rows that are translated ("row.Caption" handed to Translate), and
# the device types' descriptions of the delivered database. Reads the source
# files named on standard input; run from the repository root. Output order:
# by file, then line.
use strict;
use warnings;

my @files = map { chomp; $_ } <STDIN>;
my %source;
for my $file (@files) {
  open(my $in, '<', $file) or die "$file: $!";
  local $/;
  $source{$file} = <$in>;
  close $in;
}

# One or more adjacent string literals, joined.
my $literal = qr/"(?:[^"\\\n]|\\.)*"/;
my $literals = qr/$literal(?:\s*$literal)*/;
sub join_literals {
  my ($text) = @_;
  my @parts = $text =~ /"((?:[^"\\\n]|\\.)*)"/g;
  return join('', @parts);
}
sub line_of {
  my ($text, $offset) = @_;
  return 1 + (substr($text, 0, $offset) =~ tr/\n//);
}

# Every constant name handed to Translate, TranslateFormat, their Text forms
# or FormatTranslated.
my %translated;
my $translate = qr/\b(?:Translate(?:Format)?(?:Text)?|FormatTranslated)\s*\(\s*/;
for my $text (values %source) {
  $translated{$1} = 1 while $text =~ /$translate(k[A-Z]\w*)/g;
}

# The keywords xgettext runs with (the file named by TRANSLATED_KEYWORDS,
# options "--keyword=Name:N"): a named constant or a row's field handed to
# one at its place is translated as well.
my %keywordPlaces;
if ($ENV{TRANSLATED_KEYWORDS} && open(my $in, '<', $ENV{TRANSLATED_KEYWORDS})) {
  while (<$in>) {
    while (/--keyword=(\w+):(\d+)/g) { push @{$keywordPlaces{$1}}, $2; }
  }
  close $in;
}
my $parens = qr/(\((?:[^()]++|(?-1))*\))/;
# Top-level comma-separated parts of a list's inside.
sub split_top {
  my ($list) = @_;
  my @parts;
  my ($depth, $part, $quoted) = (0, '', 0);
  for my $c (split //, $list) {
    if ($c eq '"') { $quoted = !$quoted; }
    elsif (!$quoted && $c =~ /[({\[]/) { $depth++; }
    elsif (!$quoted && $c =~ /[)}\]]/) { $depth--; }
    if (!$quoted && $c eq ',' && $depth == 0) { push @parts, $part; $part = ''; next; }
    $part .= $c;
  }
  push @parts, $part if $part =~ /\S/;
  return @parts;
}
my %handedFields;
for my $text (values %source) {
  while ($text =~ /\b(\w+)\s*$parens/g) {
    my ($name, $args) = ($1, $2);
    pos($text) = $-[2] + 1;  # the calls inside the arguments too
    my $places = $keywordPlaces{$name} or next;
    my @args = split_top(substr($args, 1, -1));
    for my $place (@$places) {
      my $arg = $args[$place - 1] // next;
      # The named constants of the argument (also joined to a prefix or
      # chosen between), a row's field, the texts of a list of items.
      $translated{$_} = 1 for $arg =~ /\b(k[A-Z]\w*)\b(?!\s*[\[(])/g;
      $handedFields{$1} = 1 if $arg =~ /(?:\.|->)(\w+)\s*$/;
    }
  }
}

# Tables: the fields of a row that some source translates (a "row.Caption"
# or "kTable[i].Name" handed to a translating call), and the arrays of texts
# that are translated by index or walked and translated item by item.
my (%fields, %arrays) = (%handedFields);
for my $text (values %source) {
  $fields{$1} = 1 while $text =~ /$translate[\w\[\]\s+\-*()]*?(?:\.|->)(\w+)\s*[),]/g;
  $arrays{$1} = 1 while $text =~ /$translate(k[A-Z]\w*)\s*\[/g;
  while ($text =~ /for\s*\(\s*(?:const\s+)?(?:char\s*\*|auto\s*&?|std::string\s*&?)\s*(?:const\s+)?(\w+|\[[^\]]*\])\s*:\s*(k[A-Z]\w*)\s*\)/g) {
    my ($items, $array, $from) = ($1, $2, $+[0]);
    my $after = substr($text, $from, 600);
    for my $item ($items =~ /(\w+)/g) {
      $arrays{$array} = 1 if $after =~ /$translate$item\b/;
    }
  }
}
# The field names of every struct, in order.
my %structs;
my $braces = qr/(\{(?:[^{}]++|(?-1))*\})/;
for my $text (values %source) {
  while ($text =~ /\bstruct\s+(\w+)\s*(?::[^{;]*)?$braces\s*;/g) {
    my ($name, $body) = ($1, substr($2, 1, -1));
    $body =~ s{//[^\n]*|/\*.*?\*/}{}gs;
    my @names;
    for my $declaration (split /;/, $body) {
      next if $declaration !~ /\S/;
      if ($declaration =~ /\(/) {
        # A pointer to a function is a field; a member function is none.
        push @names, $1 if $declaration =~ /\(\s*\*\s*(\w+)\s*\)\s*\(/;
        next;
      }
      $declaration =~ s/\s*(?:=|\{).*//s;
      push @names, $1 if $declaration =~ /(\w+)\s*(?:\[[^\]]*\])?\s*$/;
    }
    push @{$structs{$name}}, \@names if @names;  # a name may serve several libraries
  }
}

my (%where, @order);
sub add {
  my ($msgid, $file, $line) = @_;
  return if $msgid eq '';
  push @order, $msgid unless exists $where{$msgid};
  push @{$where{$msgid}}, "$file:$line";
}

# The tables first: they name more constants that are translated.
for my $file (sort @files) {
  my $text = $source{$file};
  # Rows of a table of a struct with translated fields: the literals (and
  # the named constants) at those fields' places, or given by field name.
  while ($text =~ /\b(\w+)\s+(\w+)\s*\[\s*[\w\s]*\]\s*=\s*$braces\s*;/g) {
    my ($type, $table, $body, $at) = ($1, $2, $3, $-[3]);
    for my $names (@{$structs{$type} // []}) {
    my @wanted = grep { $fields{$names->[$_]} } 0 .. $#$names;
    next unless @wanted;
    while ($body =~ /(?<=[{,])\s*(\{(?:[^{}]++|(?-1))*\})/g) {
      my ($row, $rowAt) = (substr($1, 1, -1), $at + $-[1]);
      my @parts = split_top($row);
      my @values;
      if (@parts && $parts[0] =~ /^\s*\./) {
        for my $part (@parts) {
          push @values, $2 if $part =~ /^\s*\.(\w+)\s*=\s*(.*?)\s*$/s && $fields{$1};
        }
      } else {
        @values = map { $parts[$_] // '' } @wanted;
      }
      for my $value (@values) {
        # A variable's kind ("P:", "IT:1:255", "C:*,USER,...") is no text.
        next if $value =~ /^\s*"(?:IT|HX|TM|CH|[CPUF][:!?])[^"]*"\s*$/;
        if ($value =~ /^\s*($literals)\s*$/) {
          add(join_literals($1), $file, line_of($text, $rowAt));
        } elsif ($value =~ /^\s*(k[A-Z]\w*)\s*$/) {
          $translated{$1} = 1;
        }
      }
    }
    }
  }
  # A single named constant of such a struct ("constexpr Row kName{...};"):
  # the literals at the translated fields' places.
  while ($text =~ /\b(\w+)\s+(k[A-Z]\w*)\s*=?\s*$braces\s*;/g) {
    my ($type, $body, $at) = ($1, substr($3, 1, -1), $-[3]);
    for my $names (@{$structs{$type} // []}) {
      my @parts = split_top($body);
      next if @parts && $parts[0] =~ /^\s*\./;
      for my $place (grep { $fields{$names->[$_]} } 0 .. $#$names) {
        my $value = $parts[$place] // next;
        # A variable's kind is no text (as in the tables above).
        next if $value =~ /^\s*"(?:IT|HX|TM|CH|[CPUF][:!?])[^"]*"\s*$/;
        add(join_literals($1), $file, line_of($text, $at)) if $value =~ /^\s*($literals)\s*$/;
      }
    }
  }
  # Designated initializers of a translated field anywhere.
  while ($text =~ /(?<=[{,(])\s*\.(\w+)\s*=\s*($literals)/g) {
    add(join_literals($2), $file, line_of($text, $-[2])) if $fields{$1};
  }
  # The items of a text array translated by index or item by item (of
  # each row, for an array of rows).
  while ($text =~ /\bchar\s*\*\s*(?:const\s+)?(k[A-Z]\w*)\s*\[[^\]]*\](?:\s*\[[^\]]*\])?\s*=\s*$braces/g) {
    my ($name, $body, $at) = ($1, $2, $-[2]);
    next unless $arrays{$name};
    while ($body =~ /($literals)/g) {
      add(join_literals($1), $file, line_of($text, $at + $-[1]));
    }
  }
}

for my $file (sort @files) {
  my $text = $source{$file};
  # The form base's caption: TLocalizableForm<Base>(parent, id, "Caption"...
  while ($text =~ /TLocalizableForm<[^>]*>\s*\(\s*[^,()]+,\s*[^,()]+,\s*(?:ToWx\s*\(\s*)?($literals)/g) {
    add(join_literals($1), $file, line_of($text, $-[1]));
  }
  # A named text constant that some source translates.
  while ($text =~ /\bchar\s*(?:\*\s*(?:const\s+)?)?(k[A-Z]\w*)\s*(?:\[\s*\])?\s*=\s*($literals)\s*;/g) {
    my ($name, $value, $at) = ($1, $2, $-[2]);
    add(join_literals($value), $file, line_of($text, $at)) if $translated{$name};
  }
  # Both texts of a choice handed to a translating call.
  while ($text =~ /$translate[^;]*?\?\s*($literals)\s*:\s*($literals)/g) {
    add(join_literals($1), $file, line_of($text, $-[1]));
    add(join_literals($2), $file, line_of($text, $-[2]));
  }
  # A local text made of literals, then translated or made a widget's caption.
  while ($text =~ /(?:char\s*\*|std::string|auto)\s*(?:const\s+)?(\w+)\s*=\s*([^;{}]*"[^;{}]*);/g) {
    my ($name, $value, $at, $from) = ($1, $2, $-[2], $+[0]);
    my $after = substr($text, $from, 400);
    next unless $after =~ /(?:$translate|\bnew\s+wx\w+\s*\([^;]*?,\s*)(?:ToWx\s*\(\s*)?$name\b/;
    while ($value =~ /($literals)/g) {
      add(join_literals($1), $file, line_of($text, $at + $-[1]));
    }
  }
  # A pick list written whole with its kind ("P:label=value,..."): the data
  # sheet translates the list after the kind.
  while ($text =~ /"P:((?:[^"\\\n]|\\.)*=(?:[^"\\\n]|\\.)*)"/g) {
    add($1, $file, line_of($text, $-[1]));
  }
  # The text a variable row answers translated.
  while ($text =~ /\bAnswerTranslated\s*,\s*(?:\.Text\s*=\s*)?($literals)/g) {
    add(join_literals($1), $file, line_of($text, $-[1]));
  }
  # The items of a text array.
  while ($text =~ /\b(\w*(?:Items|Labels)|items)\s*(?:\[\s*\w*\s*\])?\s*=\s*\{([^{}]*)\}/g) {
    my ($body, $at) = ($2, $-[2]);
    while ($body =~ /($literal)/g) {
      add(join_literals($1), $file, line_of($text, $at + $-[1]));
    }
  }
}

# The texts of item lists handed to a translating function ({label, id}
# pairs of a button panel).
for my $file (sort @files) {
  my $text = $source{$file};
  while ($text =~ /\b(\w+)\s*$parens/g) {
    my ($name, $args, $at) = ($1, $2, $-[2]);
    pos($text) = $-[2] + 1;
    my $places = $keywordPlaces{$name} or next;
    my @args = split_top(substr($args, 1, -1));
    for my $place (@$places) {
      my $arg = $args[$place - 1] // next;
      next unless $arg =~ /^\s*\{/;
      add(join_literals($1), $file, line_of($text, $at)) while $arg =~ /($literals)/g;
    }
  }
}

# The display names of the language table: the Languages menu's items,
# which the window's translation reaches like every menu item.
if (exists $source{'platform/Translation.cpp'}) {
  my $text = $source{'platform/Translation.cpp'};
  if ($text =~ /\bkLanguages\s*\[\s*\]\s*=\s*$braces/) {
    my ($body, $at) = ($1, $-[1]);
    while ($body =~ /\{\s*$literal\s*,\s*($literal)\s*\}/g) {
      add(join_literals($1), 'platform/Translation.cpp', line_of($text, $at + $-[1]));
    }
  }
}

# The device types' descriptions in the delivered database: the type list
# shows them translated.
my $types = 'database/rows/TipiDispositivo.sql';
if (open(my $in, '<', $types)) {
  while (<$in>) {
    add($1 =~ s/''/'/gr, $types, $.) if /^\s*\('(?:[^']|'')*',\s*'((?:[^']|'')*)'/;
  }
  close $in;
}

# The catalogue is UTF-8; the sources write Windows-1252 letters as octal
# or hexadecimal escapes.
use Encode qw(decode encode);
sub utf8_text {
  my ($msgid) = @_;
  $msgid =~ s{\\(?:([0-3][0-7]{2})|x([0-9A-Fa-f]{2}))}{
    my $byte = defined $1 ? oct($1) : hex($2);
    $byte >= 0x80 ? encode('UTF-8', decode('cp1252', chr($byte))) : $&
  }ge;
  return $msgid;
}

print "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n\n";
for my $msgid (@order) {
  print "#: ", join(' ', @{$where{$msgid}}), "\n";
  print "msgid \"", utf8_text($msgid), "\"\nmsgstr \"\"\n\n";
}
