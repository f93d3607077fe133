#!/usr/bin/perl
# Prints, in the catalogue format, the program texts that reach translation
# through a variable and so escape xgettext's keyword search: the captions
# given to the form base's constructor, the named text constants handed to
# a translating call somewhere in the sources, and the items of the
# text arrays that fill lists and labels (names ending in "Items" or
# "Labels", or a local "items"). Reads the source files named on standard
# input; run from the repository root. Output order: by file, then line.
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
for my $text (values %source) {
  $translated{$1} = 1
    while $text =~ /\b(?:Translate(?:Format)?(?:Text)?|FormatTranslated)\s*\(\s*(k[A-Z]\w*)/g;
}

my (%where, @order);
sub add {
  my ($msgid, $file, $line) = @_;
  return if $msgid eq '';
  push @order, $msgid unless exists $where{$msgid};
  push @{$where{$msgid}}, "$file:$line";
}

for my $file (sort @files) {
  my $text = $source{$file};
  # The form base's caption: TLocalizableForm<Base>(parent, id, "Caption"...
  while ($text =~ /TLocalizableForm<[^>]*>\s*\(\s*[^,()]+,\s*[^,()]+,\s*($literals)/g) {
    add(join_literals($1), $file, line_of($text, $-[1]));
  }
  # A named text constant that some source translates.
  while ($text =~ /\bchar\s+(k[A-Z]\w*)\s*\[\s*\]\s*=\s*($literals)\s*;/g) {
    my ($name, $value, $at) = ($1, $2, $-[2]);
    add(join_literals($value), $file, line_of($text, $at)) if $translated{$name};
  }
  # The items of a text array.
  while ($text =~ /\b(\w*(?:Items|Labels)|items)\s*(?:\[\s*\w*\s*\])?\s*=\s*\{([^{}]*)\}/g) {
    my ($body, $at) = ($2, $-[2]);
    while ($body =~ /($literal)/g) {
      add(join_literals($1), $file, line_of($text, $at + $-[1]));
    }
  }
}

for my $msgid (@order) {
  print "#: ", join(' ', @{$where{$msgid}}), "\n";
  print "msgid \"$msgid\"\nmsgstr \"\"\n\n";
}
