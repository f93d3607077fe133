#!/usr/bin/perl
# Prints the xgettext keyword options ("--keyword=Name:N") of the
# program's own functions and lambdas that translate a text parameter: the
# parameter reaches Translate (or one of its forms), becomes a widget's
# caption or tool tip (the form base translates those), or is handed on to
# a function already found, at the place that function translates. One line
# of options per xgettext run (a name appears once in a line). Reads the
# source files named on standard input; run from the repository root.
use strict;
use warnings;

my @files = map { chomp; $_ } <STDIN>;
my $text = '';
for my $file (@files) {
  open(my $in, '<', $file) or die "$file: $!";
  local $/;
  $text .= <$in> . "\n";
  close $in;
}
# Comments and literals out of the way of the brace and parenthesis matching.
$text =~ s{//[^\n]*|/\*.*?\*/|"(?:[^"\\\n]|\\.)*"|'(?:[^'\\\n]|\\.)*'}{
  my $m = $&; $m =~ /^["']/ ? '""' : ($m =~ tr/\n//) ? "\n" x ($m =~ tr/\n//) : ' '
}gse;

my $parens = qr/(\((?:[^()]++|(?-1))*\))/;
my $braces = qr/(\{(?:[^{}]++|(?-1))*\})/;

# Top-level comma-separated parts of an argument or parameter list (without
# its parentheses).
sub split_top {
  my ($list) = @_;
  my @parts;
  my ($depth, $part) = (0, '');
  for my $c (split //, $list) {
    $depth++ if $c =~ /[(\[{<]/;
    $depth-- if $c =~ /[)\]}>]/;
    if ($c eq ',' && $depth == 0) { push @parts, $part; $part = ''; next; }
    $part .= $c;
  }
  push @parts, $part if $part =~ /\S/;
  return @parts;
}

# Every function or lambda: name, the names of its text parameters by
# position (1-based), and its body.
my @functions;
while ($text =~ /\b(\w+)\s*=\s*\[[^\]]*\]\s*$parens\s*(?:mutable\s*)?(?:->\s*[\w:<>*&\s]+?)?\s*$braces/g) {
  push @functions, [$1, $2, $3];
}
while ($text =~ /\b(\w+)\s*$parens\s*(?:const\s*)?(?:noexcept\s*)?(?:override\s*)?(?:->\s*[\w:<>*&\s]+?)?\s*$braces/g) {
  my ($name, $params, $body) = ($1, $2, $3);
  next if $name =~ /^(?:if|for|while|switch|catch|return|sizeof|decltype)$/;
  push @functions, [$name, $params, $body];
}

# The fields of table rows that are translated ("row.Caption" handed to a
# translating call): a parameter stored into one is translated too.
my %fields;
my $translate = qr/\b(?:Translate(?:Format)?(?:Text)?|FormatTranslated)\s*\(\s*/;
$fields{$1} = 1 while $text =~ /$translate[\w\[\]\s+\-*()]*?(?:\.|->)(\w+)\s*[),]/g;

my %keywords;  # "Name:N" => 1
# Services whose text argument is a command word for most of their kinds
# ("HG", "OK", "TRUE"); their callers translate the texts they show.
my %commandWords = (UserInterfaceCommand => 1);
my $translating = qr/\b(?:Translate\w*|TranslateInto\s*\([^,]*,|FormatTranslated|SetToolTip|SetLabel|SetTitle)\s*\(?\s*(?:ToWx\s*\(\s*)?/;
my $changed = 1;
while ($changed) {
  $changed = 0;
  for my $function (@functions) {
    my ($name, $params, $body) = @$function;
    my @params = split_top(substr($params, 1, -1));
    for my $i (0 .. $#params) {
      my $param = $params[$i];
      next unless $param =~ /char\s*\*|string\s*&|std::string\s+\w+\s*$/;
      $param =~ s/<.*>//s;  # a list of items: its name after the template
      next unless $param =~ /(\w+)\s*(?:=[^=]*)?$/;
      my $p = $1;
      my $key = "$name:" . ($i + 1);
      next if $keywords{$key} || $commandWords{$name};
      # The items of a list parameter walked with bound names count as it.
      my @names = ($p);
      while ($body =~ /for\s*\([^:;]*?\[([^\]]*)\]\s*:\s*$p\s*\)/g) { push @names, $1 =~ /(\w+)/g; }
      my $any = join('|', map { quotemeta } @names);
      my $flows = $body =~ /$translating\b(?:$any)\b/
        || $body =~ /\bnew\s+wx\w+\s*\((?:[^;]*?[,(]\s*)(?:ToWx\s*\(\s*)?(?:$any)\b/
        || grep({ $fields{$_} } $body =~ /\.(\w+)\s*=\s*$p\s*[,}]/g);
      unless ($flows) {
        # Handed on to a function found already, at its translated place.
        while (!$flows && $body =~ /\b(\w+)\s*$parens/g) {
          my ($callee, $args) = ($1, $2);
          pos($body) = $-[2] + 1;  # the calls inside the arguments too
          my @args = split_top(substr($args, 1, -1));
          for my $j (0 .. $#args) {
            next unless $keywords{"$callee:" . ($j + 1)};
            $flows = 1 if $args[$j] =~ /^\s*(?:ToWx\s*\(\s*)?$p\s*\)?\s*$/;
          }
        }
      }
      if ($flows) {
        $keywords{$key} = 1;
        $changed = 1;
      }
    }
  }
  # A row's field handed to a function found at its translated place is a
  # translated field.
  while ($text =~ /\b(\w+)\s*$parens/g) {
    my ($callee, $args) = ($1, $2);
    pos($text) = $-[2] + 1;
    my @args = split_top(substr($args, 1, -1));
    for my $j (0 .. $#args) {
      next unless $keywords{"$callee:" . ($j + 1)} && $args[$j] =~ /(?:\.|->)(\w+)\s*$/;
      next if $fields{$1};
      $fields{$1} = 1;
      $changed = 1;
    }
  }
}
# xgettext takes one argument place per name in a run: one line of options
# per run, a name's second place in the second line, and so on.
my %places;
for my $key (sort keys %keywords) {
  my ($name, $place) = split /:/, $key;
  push @{$places{$name}}, $place;
}
for (my $run = 0;; ++$run) {
  my @options = map { "--keyword=$_:$places{$_}[$run]" } grep { defined $places{$_}[$run] } sort keys %places;
  last unless @options;
  print join(' ', @options), "\n";
}
